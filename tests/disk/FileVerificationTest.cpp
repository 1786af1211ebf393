// Verification of local and downloaded files against MD5 texts and the key file.
#include <gtest/gtest.h>
#include "app/crypto/IniCrypt.h"
#include "app/crypto/Md5Hash.h"
#include "tests/disk/DiskTestSupport.h"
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

TEST(RecordCarriesMd5Test, NeedsThirtyTwoHexDigits)
{
    COnlinefileinfo record;
    record.md5 = L"varnix10pe_md5erroronline";
    EXPECT_FALSE(RecordCarriesMd5(record));
    record.md5 = L"0123456789ABCDEF0123456789ABCDEF";
    EXPECT_TRUE(RecordCarriesMd5(record));
}

}  // namespace
