// Verification of local and downloaded files against MD5 texts and the key file.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "app/crypto/IniCrypt.h"
#include "app/crypto/Md5Hash.h"
#include "tests/app/CryptoOracle.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/support/ThreadCodePage.h"
#include "workflow/FileVerification.h"

using namespace disktest;

namespace {

const wchar_t kPassword[] = L"Personal-Key";
const wchar_t kContent[] = L"the PE environment";

class FileVerificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPePaths(Root().c_str(), L"varnixpe.key", L"varnixpe", kPassword, m_program.Path().c_str());
        ASSERT_TRUE(WriteUtf8File(m_other.Path() + L"\\reference.wim", kContent));
        m_digest = GetFileMd5Hex((m_other.Path() + L"\\reference.wim").c_str());
        ASSERT_EQ(m_digest.GetLength(), 32);
        m_record.section = L"varnix10pe";
        m_record.fileName = L"varnix10pe.wim";
    }
    std::wstring Root() const { return m_root.Path(); }
    std::wstring InRoot() const { return Root() + L"\\varnix10pe.wim"; }
    void WriteKey(const std::wstring& folder, const wchar_t* password)
    {
        ::WritePrivateProfileStringW(L"varnixpe", L"varnix10pe", EncryptToHex(m_digest, password),
                                     (folder + L"\\varnixpe.key").c_str());
    }

    testsupport::ScratchFolder m_root, m_program, m_other;
    COnlinefileinfo m_record;
    CString m_digest;
};

struct LocalCase {
    const wchar_t* name;
    int verify;
    const wchar_t* content;      // of the file in the download root
    bool md5InRecord;
    const wchar_t* keyPassword;  // null: no key file
    int state;
};

void PrintTo(const LocalCase& c, std::ostream* out)
{
    *out << std::string(c.name, c.name + wcslen(c.name));
}

class LocalFileTest : public FileVerificationTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalFileTest, AcceptsOnlyAMatchingDigest)
{
    const LocalCase& c = GetParam();
    ASSERT_TRUE(WriteUtf8File(InRoot(), c.content));
    m_record.verify = c.verify;
    if (c.md5InRecord)
        m_record.md5 = L"0123456789ABCDEF0123456789ABCDEF|" + m_digest;
    if (c.keyPassword)
        WriteKey(Root(), c.keyPassword);

    CheckLocalFiles(m_record);

    EXPECT_EQ(m_record.state, c.state);
    if (c.state == kFilePresent) {
        EXPECT_NE(m_record.hFile, INVALID_HANDLE_VALUE);   // held open: nothing can change it now
        EXPECT_EQ(m_record.verifiedMd5, c.verify == 0 && !c.md5InRecord ? CString() : m_digest);
    } else {
        EXPECT_FALSE(Exists(InRoot()));   // a refused copy in the download root is deleted
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalFileTest,
    ::testing::Values(LocalCase{L"present and matching", 2, kContent, true, nullptr, kFilePresent},
                      LocalCase{L"present and wrong", 2, L"another file", true, nullptr, kFileNeedsDownload},
                      LocalCase{L"wrong size", 1, L"the PE environment.", true, kPassword, kFileNeedsDownload},
                      LocalCase{L"key-file hit", 1, kContent, false, kPassword, kFilePresent},
                      LocalCase{L"key file from another password", 1, kContent, false, L"Other-Key", kFileNeedsDownload},
                      LocalCase{L"key file does not count in mode 2", 2, kContent, false, kPassword, kFileNeedsDownload},
                      LocalCase{L"empty file has no digest", 1, L"", false, kPassword, kFileNeedsDownload},
                      LocalCase{L"mode 0 without an MD5", 0, L"anything", false, nullptr, kFilePresent},
                      LocalCase{L"mode 0 with an MD5 that does not match", 0, L"anything", true, nullptr,
                                kFileNeedsDownload}));

TEST_F(FileVerificationTest, AFileFoundBesideTheProgramIsCopiedAndRemembered)
{
    m_record.verify = 1;
    m_record.md5 = m_digest;
    ASSERT_TRUE(WriteUtf8File(m_program.Path() + L"\\varnix10pe.wim", kContent));

    CheckLocalFiles(m_record);

    EXPECT_EQ(m_record.state, kFilePresent);
    EXPECT_EQ(ReadUtf8File(InRoot()), kContent);
    EXPECT_EQ(GetLocalFilePath(m_record), CString(InRoot().c_str()));
    // A later run trusts the copy through the key file, without the catalogue's digest.
    COnlinefileinfo later;
    later.section = m_record.section;
    later.fileName = m_record.fileName;
    later.verify = 1;
    m_record.CloseFile();
    CheckLocalFiles(later);
    EXPECT_EQ(later.state, kFilePresent);
}

// The program is closing: a check given up half way says nothing of the file, which stays for
// the next run, whether it was found at the start or just downloaded.
TEST_F(FileVerificationTest, ACheckGivenUpDeletesNothing)
{
    m_record.verify = 2;
    m_record.md5 = m_digest;
    ASSERT_TRUE(WriteUtf8File(InRoot(), kContent));
    CMd5Hash hash;
    hash.m_bStop = true;

    EXPECT_TRUE(CheckFileNeedsDownload(m_record, hash));
    EXPECT_EQ(ReadUtf8File(InRoot()), kContent);
    EXPECT_FALSE(VerifyFileMd5(m_record, hash));
    EXPECT_EQ(ReadUtf8File(InRoot()), kContent);
}

struct DownloadCase {
    const wchar_t* name;
    const wchar_t* content;
    bool md5InRecord;
    int currentLink;     // links: 2
    bool accepted;
};

void PrintTo(const DownloadCase& c, std::ostream* out)
{
    *out << std::string(c.name, c.name + wcslen(c.name));
}

class DownloadTest : public FileVerificationTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadTest, TheLastLinkIsNoExcuseForAWrongDigest)
{
    const DownloadCase& c = GetParam();
    ASSERT_TRUE(WriteUtf8File(InRoot(), c.content));
    m_record.verify = 2;
    m_record.state = kFileNeedsDownload;
    m_record.linkCount = 2;
    m_record.currentLink = c.currentLink;
    if (c.md5InRecord)
        m_record.md5 = m_digest;
    CMd5Hash hash;

    EXPECT_EQ(VerifyFileMd5(m_record, hash) != FALSE, c.accepted);
    EXPECT_EQ(m_record.state, c.accepted ? kFileDownloaded : kFileNeedsDownload);
    EXPECT_EQ(Exists(InRoot()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadTest,
    ::testing::Values(DownloadCase{L"matching, first link", kContent, true, 1, true},
                      DownloadCase{L"wrong, first link", L"broken", true, 1, false},
                      DownloadCase{L"wrong, last link", L"broken", true, 2, false},
                      DownloadCase{L"no MD5, last link", L"whatever", false, 2, true},
                      DownloadCase{L"no MD5, first link", L"whatever", false, 1, false},
                      DownloadCase{L"empty download, last link", L"", true, 2, false}));

// The engine's digest, taken while it wrote the file, stands in for reading the file again only
// while the file still has the length the digest covers: a file that changed after the download
// is read and judged by its own bytes.
struct TakenCase {
    const wchar_t* name;
    const wchar_t* content;      // of the file in the download root
    bool takenIsTrueDigest;      // else a digest of other bytes
    int lengthOffset;            // added to the content's length for the taken length
    bool accepted;
};

void PrintTo(const TakenCase& c, std::ostream* out)
{
    *out << std::string(c.name, c.name + wcslen(c.name));
}

class TakenDigestTest : public FileVerificationTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenDigestTest, IsUsedOnlyForAFileOfItsLength)
{
    const TakenCase& c = GetParam();
    ASSERT_TRUE(WriteUtf8File(InRoot(), c.content));
    m_record.verify = 2;
    m_record.state = kFileNeedsDownload;
    m_record.linkCount = 2;
    m_record.currentLink = 1;
    m_record.md5 = m_digest;
    TakenDigest taken;
    taken.hex = c.takenIsTrueDigest ? m_digest : CString(L"0123456789ABCDEF0123456789ABCDEF");
    taken.length = static_cast<LONGLONG>(wcslen(c.content)) + c.lengthOffset;
    CMd5Hash hash;

    EXPECT_EQ(VerifyFileMd5(m_record, hash, &taken) != FALSE, c.accepted);
    EXPECT_EQ(Exists(InRoot()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenDigestTest,
    ::testing::Values(TakenCase{L"true digest, same length", kContent, true, 0, true},
                      TakenCase{L"wrong digest, same length", kContent, false, 0, false},
                      TakenCase{L"file grew since: read again", kContent, false, -3, true},
                      TakenCase{L"file changed since: read again", L"the PE environmenT!", true, -1, false}));

TEST(RecordCarriesMd5Test, NeedsThirtyTwoHexDigits)
{
    COnlinefileinfo record;
    record.md5 = L"varnix10pe_md5erroronline";
    EXPECT_FALSE(RecordCarriesMd5(record));
    record.md5 = L"0123456789ABCDEF0123456789ABCDEF";
    EXPECT_TRUE(RecordCarriesMd5(record));
}

TEST(RecordCarriesMd5Test, OnlyWholeFieldsOfThirtyTwoHexDigitsAreDigests)
{
    const struct {
        const wchar_t* md5;
        bool carries;
    } cases[] = {
        {L"0123456789ABCDEF0123456789ABCDEF", true},
        {L"NOTADIGEST|0123456789abcdef0123456789abcdef", true},
        {L" 0123456789ABCDEF0123456789ABCDEF |X", true},
        // an encrypted section name of 16 bytes or more, as the placeholder holds it
        {L"E0D3A1C27B9F4E5D6A8B7C9D0E1F2A3B_MD5ERRORONLINE", false},
        {L"E0D3A1C27B9F4E5D6A8B7C9D0E1F2A3B4C5D6E7F_MD5ERRORONLINE", false},
        {L"0123456789ABCDEF0123456789ABCDEF0", false},
        {L"0123456789ABCDEF0123456789ABCDE", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        COnlinefileinfo record;
        record.md5 = c.md5;
        EXPECT_EQ(RecordCarriesMd5(record), c.carries) << std::string(CStringA(c.md5));
    }
}

// A record without "md5" in an encrypted configuration: its placeholder is the section name's hex
// followed by "_MD5ERRORONLINE". Its file must be accepted as the rules say (from the last link,
// or by the key file in mode 1), not refused and deleted on every download for ever.
class EncryptedRecordTest : public FileVerificationTest, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        FileVerificationTest::SetUp();
        if (HasChinese(GetParam())) {
            m_chinese.reset(new testsupport::ChineseThreadCodePage);
            if (!m_chinese->Active())
                GTEST_SKIP() << "the thread's code page cannot be set to 936 here";
        }
    }
    static bool HasChinese(const wchar_t* text)
    {
        for (; *text; ++text)
            if (*text > 127)
                return true;
        return false;
    }

    // The encrypted text form, computed apart from the program's own cipher: RC4 keyed with the
    // MD5 of the password, over the GBK bytes of the text.
    static std::string Hex(const std::wstring& text)
    {
        return oracle::EncryptedHex(Gbk(text), Gbk(theApp.m_strPersonalKey.GetString()));
    }
    static std::string Gbk(const std::wstring& text)
    {
        const int size = ::WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                               nullptr, nullptr);
        std::string bytes(static_cast<size_t>(size), '\0');
        ::WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
        return bytes;
    }
    static std::string Line(const std::wstring& key, const std::wstring& value)
    {
        return Hex(key) + "=" + Hex(value) + "\r\n";
    }

    // Parses a configuration whose only image is the section of the parameter, without "md5",
    // verify mode 1 and two links; returns a copy of the record it gave.
    COnlinefileinfo ParsedRecord()
    {
        theApp.SelectRecommendedOs(L"WIN10", 8ull << 30, FALSE);
        const std::wstring section = GetParam();
        const std::string text = Hex(theApp.m_strFlagMarkstr.GetString()) + "\r\n[" + Hex(L"mwin1064") + "]\r\n" +
                                 Line(L"subos", section) + Line(L"title", L"T") + "[" + Hex(section) + "]\r\n" +
                                 Line(L"title", L"image") + Line(L"filename", L"varnix10pe.wim") +
                                 Line(L"verify", L"1") + Line(L"linkstr", L"a|b") + Line(L"a_url", L"http://x/a") +
                                 Line(L"b_url", L"http://x/b");
        const std::wstring path = m_other.Path() + L"\\config.ini";
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(file);
        EXPECT_TRUE(theApp.ParseServerConfig(path.c_str(), TRUE));
        EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 1);
        if (theApp.m_arrOsImages.GetSize() != 1)
            return COnlinefileinfo();
        const COnlinefileinfo record = theApp.m_arrOsImages[0];
        EXPECT_EQ(std::wstring(record.section.GetString()), section);
        EXPECT_EQ(std::string(CStringA(record.md5)), Hex(section) + "_MD5ERRORONLINE");
        EXPECT_GE(Hex(section).size(), 32u);
        return record;
    }

    std::unique_ptr<testsupport::ChineseThreadCodePage> m_chinese;
};

TEST_P(EncryptedRecordTest, IsAcceptedAsTheRulesSay)
{
    COnlinefileinfo record = ParsedRecord();
    ASSERT_FALSE(record.section.IsEmpty());
    EXPECT_FALSE(RecordCarriesMd5(record));
    CMd5Hash hash;

    // A download from the last link is accepted without a digest.
    ASSERT_TRUE(WriteUtf8File(InRoot(), kContent));
    record.state = kFileNeedsDownload;
    record.currentLink = 2;
    EXPECT_TRUE(VerifyFileMd5(record, hash));
    EXPECT_EQ(record.state, kFileDownloaded);
    EXPECT_TRUE(Exists(InRoot()));
    record.CloseFile();

    // From the first link it is refused until the key file knows it, then accepted.
    COnlinefileinfo first = record;
    first.state = kFileNeedsDownload;
    first.currentLink = 1;
    EXPECT_FALSE(VerifyFileMd5(first, hash));
    EXPECT_FALSE(Exists(InRoot()));
    ASSERT_TRUE(WriteUtf8File(InRoot(), kContent));
    // The profile functions keep an ANSI file's names in the system's code page, which under the
    // tests' Wine is not 936; a Unicode key file keeps a Chinese key as it is.
    const std::wstring keyFile = Root() + L"\\varnixpe.key";
    const HANDLE unicode = ::CreateFileW(keyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(unicode, "\xFF\xFE", 2, &written, nullptr);
    ::CloseHandle(unicode);
    ::WritePrivateProfileStringW(L"varnixpe", record.section, EncryptToHex(m_digest, kPassword), keyFile.c_str());
    first.keyFileDigests.Empty();
    EXPECT_TRUE(VerifyFileMd5(first, hash));
    first.CloseFile();

    // A later run finds it and trusts it through the key file.
    COnlinefileinfo later = record;
    later.state = kFileNotExamined;
    later.keyFileDigests.Empty();
    CheckLocalFiles(later);
    EXPECT_EQ(later.state, kFilePresent);
    EXPECT_EQ(later.verifiedMd5, m_digest);
}

INSTANTIATE_TEST_SUITE_P(SectionNames, EncryptedRecordTest,
                         ::testing::Values(L"一键重装系统镜像", L"windows10_professional_x64",
                                           L"win10_pro_x64_v1"));

// A name that reaches no regular file is neither digested, held, nor deleted: reading a device
// can block for ever.
TEST_F(FileVerificationTest, OnlyRegularFilesAreExaminedOrHeld)
{
    m_record.verify = 0;   // takes any file without a digest
    ASSERT_TRUE(MakeFolder(InRoot()));
    CheckLocalFiles(m_record);
    EXPECT_EQ(m_record.state, kFileNeedsDownload);
    EXPECT_TRUE(Exists(InRoot()));
    m_record.state = kFileNeedsDownload;
    CMd5Hash hash;
    EXPECT_FALSE(VerifyFileMd5(m_record, hash));

    COnlinefileinfo device;
    device.section = L"device";
    device.fileName = L"NUL";
    device.verify = 0;
    CheckLocalFiles(device);
    EXPECT_EQ(device.state, kFileNeedsDownload);
    EXPECT_EQ(device.hFile, INVALID_HANDLE_VALUE);
    OpenLocalFileHandle(device);
    EXPECT_EQ(device.hFile, INVALID_HANDLE_VALUE);
}

}  // namespace
