// The MD5 key file: one encrypted digest per catalogue record, so that a file accepted once is
// trusted again by later runs. The download root's file is written; the copies beside the
// program and in a record's own folder are only read.
#include "workflow/Md5KeyFile.h"
#include <shlwapi.h>
#include "app/crypto/IniCrypt.h"
#include "app/crypto/Md5Hash.h"
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"
#include "workflow/VerificationPaths.h"

namespace {
// Reads at most 1024 characters; a missing key yields an empty string, which returns empty without
// decrypting. The hex is upper-cased before decryption.
CString ReadKeyDigest(const CString& iniPath, const CString& section, const CString& key, const CString& password)
{
    wchar_t value[1024] = {};
    ::GetPrivateProfileStringW(section, key, L"", value, 1024, iniPath);
    CString hex(value);
    hex.MakeUpper();
    return hex.IsEmpty() ? CString() : DecryptFromHex(hex, password);
}

CString DigestOrPlaceholder(const CString& digest, const CString& section, LPCWSTR placeholder)
{
    // A record with no stored digest still adds one field, made of its section name and a suffix
    // that tells which key file lacked it.
    return digest.IsEmpty() ? section + placeholder : digest;
}
}  // namespace

BOOL FindMd5InKeyFiles(COnlinefileinfo& record, const CString& digest)
{
    const VerificationPaths& paths = GetVerificationPaths();
    // The digests are read only once per record and then cached in keyFileDigests, so a digest
    // written after the first call is not seen while that field stays filled.
    if (record.keyFileDigests.IsEmpty()) {
        CString cache = DigestOrPlaceholder(
            ReadKeyDigest(paths.keyFilePath, paths.keySection, record.section, paths.keyPassword), record.section,
            L"_md5errorlocal");
        // The root key file is always read; the copies beside the program and in the record's own
        // folder are read only when they exist, and each adds one field after a "|".
        if (!paths.programDir.IsEmpty()) {
            const CString programKeyFile = paths.programDir + L"\\" + paths.keyFileName;
            if (::PathFileExistsW(programKeyFile))
                cache += L"|" + DigestOrPlaceholder(ReadKeyDigest(programKeyFile, paths.keySection, record.section,
                                                                  paths.keyPassword),
                                                    record.section, L"_md5errorlocal_module");
        }
        if (!record.localDir.IsEmpty()) {
            const CString ownKeyFile = record.localDir + L"\\" + paths.keyFileName;
            if (::PathFileExistsW(ownKeyFile))
                cache += L"|" + DigestOrPlaceholder(ReadKeyDigest(ownKeyFile, paths.keySection, record.section,
                                                                  paths.keyPassword),
                                                    record.section, L"_md5errorlocal_diypath");
        }
        record.keyFileDigests = cache;
    }
    // The match is a substring search over the cached text; an empty digest never matches.
    return !digest.IsEmpty() && record.keyFileDigests.Find(digest) >= 0;
}

void WriteDigestToKeyFile(const COnlinefileinfo& record, const CString& digest, const CString& iniPath)
{
    const VerificationPaths& paths = GetVerificationPaths();
    const CString encrypted = EncryptToHex(digest, paths.keyPassword);
    // An empty encryption result means nothing is written.
    if (encrypted.IsEmpty())
        return;
    // A failed write is only logged, with the system's error text.
    if (!::WritePrivateProfileStringW(paths.keySection, record.section, encrypted, iniPath))
        g_MyLog.Log(1, L"Could not write the key of %s to %s (%s)", record.section.GetString(), iniPath.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
}

void WriteFileMd5ToKeyFile(COnlinefileinfo& record, const CString& iniPath)
{
    const CString digest = GetFileMd5Hex(GetLocalFilePath(record));
    // An empty digest, as when the file could not be hashed, writes nothing.
    if (!digest.IsEmpty())
        WriteDigestToKeyFile(record, digest, iniPath);
}
