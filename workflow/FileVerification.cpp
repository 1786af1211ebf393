// Finding, verifying and holding the catalogue's files.
#include "workflow/FileVerification.h"
#include <shlwapi.h>
#include <cwctype>
#include "app/util/FileUtil.h"
#include "app/net/HttpClient.h"
#include "app/crypto/Md5Hash.h"
#include "app/MyLog.h"
#include "app/config/WindowsFileName.h"
#include "workflow/Md5KeyFile.h"

namespace {
enum class Candidate { DownloadRoot, OwnFolder, ProgramFolder };

// The file at path opened for reading, sharing reading only, so that nothing rewrites it while it
// is digested. *notRegular is set when the name reaches something else than a file on a disk
// (a port, the console, a folder): reading a device can block for ever, and deleting it makes
// no sense. INVALID_HANDLE_VALUE when it cannot be opened or is not regular.
HANDLE OpenRegularFile(const CString& path, bool* notRegular)
{
    *notRegular = false;
    const HANDLE file =
        ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *notRegular = ::PathIsDirectoryW(path) != FALSE;
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(file);
        *notRegular = true;
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// A taken digest speaks for the file only when it is a whole digest of exactly the bytes the
// held file has.
bool TakenDigestFits(const TakenDigest& taken, HANDLE held)
{
    LARGE_INTEGER size = {};
    if (held == INVALID_HANDLE_VALUE || !::GetFileSizeEx(held, &size) || size.QuadPart != taken.length)
        return false;
    if (taken.hex.GetLength() != 32)
        return false;
    for (int i = 0; i < 32; ++i)
        if (!iswxdigit(taken.hex[i]) || iswlower(taken.hex[i]))
            return false;
    return true;
}

// A record whose name could reach a device or leave the folder is never looked for.
bool HasUsableFileName(const COnlinefileinfo& record)
{
    const FileNameFault fault = CheckWindowsFileName(record.fileName, CString(), 0);
    if (fault == FileNameFault::None)
        return true;
    g_MyLog.Log(1, L"%s: the file name \"%s\" %s; not examined", record.section.GetString(),
                record.fileName.GetString(), DescribeFileNameFault(fault));
    return false;
}

bool InMd5Text(const COnlinefileinfo& record, const CString& digest)
{
    return !digest.IsEmpty() && record.md5.Find(digest) >= 0;
}

// Whether a file with this digest is accepted, by the record's verify mode. A digest that could
// not be computed matches nothing; a record that carries an MD5 accepts only a match.
bool AcceptsDigest(COnlinefileinfo& record, const CString& digest, bool keyFilesCount)
{
    if (digest.IsEmpty())
        return false;
    if (record.verify == 1)
        return InMd5Text(record, digest) || (keyFilesCount && FindMd5InKeyFiles(record, digest));
    return InMd5Text(record, digest);
}

// The examination shared by start-up and the pages: the first accepted candidate wins.
void ExamineCandidates(COnlinefileinfo& record, CMd5Hash* hash, bool writeKeyFile)
{
    const VerificationPaths& paths = GetVerificationPaths();
    record.state = kFileNeedsDownload;
    if (!HasUsableFileName(record))
        return;
    const CString folders[] = {paths.downloadRoot, record.localDir, paths.programDir};
    const Candidate kinds[] = {Candidate::DownloadRoot, Candidate::OwnFolder, Candidate::ProgramFolder};
    for (int i = 0; i < 3; ++i) {
        if (folders[i].IsEmpty())
            continue;
        const CString path = folders[i] + L"\\" + record.fileName;
        if (!::PathFileExistsW(path))
            continue;
        bool notRegular = false;
        HANDLE held = OpenRegularFile(path, &notRegular);
        if (notRegular) {
            g_MyLog.Log(1, L"%s: %s is not a regular file; left alone", record.section.GetString(), path.GetString());
            continue;
        }
        bool accepted = false;
        CString digest;
        const bool carriesMd5 = RecordCarriesMd5(record);
        if (record.verify == 0 && !carriesMd5) {
            accepted = true;
        } else if (record.verify == 0 || record.verify == 1 || record.verify == 2) {
            if (hash) {
                hash->m_nSourceKind = CMd5Hash::kSourceFile;
                hash->m_strFilePath = path;
                hash->m_nOutputFormat = CMd5Hash::kFormatUpperHex;
                digest = hash->GetDigestText();
            } else {
                digest = GetFileMd5Hex(path);
            }
            accepted = AcceptsDigest(record, digest, true);
        }
        if (held != INVALID_HANDLE_VALUE)
            ::CloseHandle(held);   // before a refused file is deleted
        if (hash && hash->m_bStop) {
            // Given up half way (the program is closing): the file may well be good.
            g_MyLog.Log(1, L"%s: check of %s given up", record.section.GetString(), path.GetString());
            return;
        }
        g_MyLog.Log(1, L"%s: %s %s", record.section.GetString(), path.GetString(), accepted ? L"accepted" : L"refused");
        if (!accepted) {
            if (kinds[i] == Candidate::DownloadRoot)
                DeleteFileForce(path);
            continue;
        }
        record.state = kFilePresent;
        record.verifiedMd5 = digest;
        if (kinds[i] != Candidate::DownloadRoot && !paths.downloadRoot.IsEmpty() &&
            ::PathIsDirectoryW(paths.downloadRoot)) {
            CopyFileToPath(path, paths.downloadRoot + L"\\" + record.fileName, FALSE);
            if (writeKeyFile && !digest.IsEmpty())
                WriteDigestToKeyFile(record, digest, paths.keyFilePath);
        }
        OpenLocalFileHandle(record);
        return;
    }
}
}  // namespace

void OpenLocalFileHandle(COnlinefileinfo& record)
{
    if (record.hFile != INVALID_HANDLE_VALUE)
        return;
    const CString path = GetLocalFilePath(record);
    if (record.fileName.IsEmpty() || !::PathFileExistsW(path))
        return;
    bool notRegular = false;
    const HANDLE file = OpenRegularFile(path, &notRegular);
    if (notRegular)
        g_MyLog.Log(1, L"%s: %s is not a regular file; not held", record.section.GetString(), path.GetString());
    if (file == INVALID_HANDLE_VALUE)
        return;
    record.fileSize = GetFileSize64(path);
    record.hFile = file;
}

void CheckLocalFiles(COnlinefileinfo& record)
{
    if (record.state != kFileNotExamined)
        return;
    ExamineCandidates(record, nullptr, true);
}

BOOL CheckFileNeedsDownload(COnlinefileinfo& record, CMd5Hash& hash)
{
    ExamineCandidates(record, &hash, false);
    return record.state == kFileNeedsDownload;
}

BOOL VerifyFileMd5(COnlinefileinfo& record, CMd5Hash& hash, const TakenDigest* taken)
{
    if (record.state != kFileNeedsDownload)
        return TRUE;
    if (!HasUsableFileName(record))
        return FALSE;
    const CString path = GetLocalFilePath(record);
    bool notRegular = false;
    HANDLE held = OpenRegularFile(path, &notRegular);
    if (notRegular) {
        g_MyLog.Log(1, L"%s: the download %s is not a regular file; refused", record.section.GetString(),
                    path.GetString());
        return FALSE;
    }
    const bool carriesMd5 = RecordCarriesMd5(record);
    if (DownloadNeedsDigest(record)) {
        CString digest;
        if (taken && TakenDigestFits(*taken, held)) {
            digest = taken->hex;
        } else {
            hash.m_nSourceKind = CMd5Hash::kSourceFile;
            hash.m_strFilePath = path;
            hash.m_nOutputFormat = CMd5Hash::kFormatUpperHex;
            digest = hash.GetDigestText();
        }
        bool accepted;
        if (carriesMd5 || record.verify == 1 || record.verify == 2)
            accepted = AcceptsDigest(record, digest, true);
        else
            accepted = true;   // verify modes other than 0, 1 and 2 accept a download
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);   // before a refused file is deleted
            held = INVALID_HANDLE_VALUE;
        }
        if (hash.m_bStop) {
            g_MyLog.Log(1, L"%s: check of the download %s given up", record.section.GetString(), path.GetString());
            return FALSE;
        }
        if (!accepted) {
            g_MyLog.Log(1, L"%s: the download %s has the wrong MD5 %s; deleted", record.section.GetString(),
                        path.GetString(), digest.GetString());
            DeleteFileForce(path);
            return FALSE;
        }
        if (!digest.IsEmpty()) {
            record.verifiedMd5 = digest;
            WriteDigestToKeyFile(record, digest, GetVerificationPaths().keyFilePath);
        }
    }
    if (held != INVALID_HANDLE_VALUE)
        ::CloseHandle(held);
    OpenLocalFileHandle(record);
    record.state = kFileDownloaded;
    return TRUE;
}

CString ResolveDownloadLink(const CFileLinkInfo& link)
{
    CString resolved = link.url;
    if (link.type == CFileLinkInfo::Redirected) {
        if (!GetRedirectedUrl(link.url, resolved))
            return link.url;
    } else if (link.type == CFileLinkInfo::ShareLink) {
        if (!ResolveShareLink(link.url, resolved))
            return link.url;
    }
    return resolved;
}

bool DownloadNeedsDigest(const COnlinefileinfo& record)
{
    // Without an MD5 of its own, a file from the last link is all there is: it is taken as it is.
    return RecordCarriesMd5(record) || (record.verify != 0 && record.currentLink < record.linkCount);
}

bool RecordCarriesMd5(const COnlinefileinfo& record)
{
    CStringArray digests;
    ListMd5Digests(record.md5, digests);
    return digests.GetSize() > 0;
}
