// CIni over real private-profile files: plain, fully encrypted and UTF-8.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/config/Ini.h"
#include "CryptoOracle.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The password is kept as narrow bytes because the oracle takes bytes; CIni gets it as
// CString(kPassword).
const char kPassword[] = "Varnix-Personal-2021";

// A line "[section]" or "key=value" of the fully encrypted layout, made by the oracle.
std::string Enc(const std::string& text)
{
    return oracle::EncryptedHex(text, kPassword);
}

class IniTest : public ::testing::Test {
protected:
    // Write puts the raw bytes under the scratch folder and returns the full path. A failed write
    // is reported, but the test goes on.
    std::wstring Write(const std::wstring& name, const std::string& bytes)
    {
        const std::wstring path = m_folder / name;
        EXPECT_TRUE(scratch::WriteBytes(path, bytes));
        return path;
    }
    scratch::Folder m_folder;
};

TEST_F(IniTest, FullyEncryptedFileReadsBack)
{
    // Each name and each value is encrypted separately, inside plain brackets and around a plain
    // '='. The first line is a whole encrypted line with its brackets. The value of "empty" is
    // stored as a plain empty string.
    const std::string text = Enc("[varnix-server-config]") + "\r\n\r\n[" + Enc("vip") + "]\r\n" +
                             Enc("faqurl") + "=" + Enc("http://127.0.0.1/faq.html") + "\r\n" +
                             Enc("skiptime") + "=" + Enc("30") + "\r\n" +
                             Enc("empty") + "=\r\n" +
                             Enc("limitspeed") + "=" + Enc("abc") + "\r\n";
    CIni ini(Write(L"server.ini", text).c_str());
    // The password is set before SetSection, so the section is stored encrypted; the next test
    // shows the other order.
    ini.SetPassword(CString(kPassword));
    ini.SetSection(L"vip");
    // GetStoredSection returns the form used for lookups in the file, while GetSection keeps the
    // plain name.
    EXPECT_EQ(std::string(CStringA(ini.GetStoredSection())), Enc("vip"));
    EXPECT_STREQ(ini.GetSection(), L"vip");
    EXPECT_STREQ(ini.GetString(L"faqurl", L"none"), L"http://127.0.0.1/faq.html");
    EXPECT_EQ(ini.GetInt(L"skiptime", 20), 30);
    EXPECT_STREQ(ini.GetString(L"missing", L"default"), L"default");
    EXPECT_EQ(ini.GetInt(L"missing", 20), 20);
    // A key that is present with an empty value gives the default here.
    EXPECT_STREQ(ini.GetString(L"empty", L"default"), L"default");
    // "abc" decrypts to text that is no number, so the result is 0 and not the default.
    EXPECT_EQ(ini.GetInt(L"limitspeed", 100), 0);
    // The plain name is not there: a key is found only by its encrypted form.
    CIni plainReader(ini.GetPath());
    plainReader.SetSection(L"vip");
    EXPECT_STREQ(plainReader.GetString(L"faqurl", L"none"), L"none");
}

TEST_F(IniTest, SectionSetBeforeThePasswordStaysPlain)
{
    CIni ini(Write(L"a.ini", "").c_str());
    // The section is stored as given before any password exists, and it stays plain after
    // SetPassword even though IsEncrypted then turns true.
    ini.SetSection(L"info");
    ini.SetPassword(L"pw");
    EXPECT_TRUE(ini.IsEncrypted());
    EXPECT_STREQ(ini.GetStoredSection(), L"info");
    CIni other(ini.GetPath());
    other.SetPassword(L"");   // an empty password is ignored
    EXPECT_FALSE(other.IsEncrypted());
}

TEST_F(IniTest, PlainGetIntOfTextIsZeroAndOfAMissingKeyTheDefault)
{
    CIni ini(Write(L"plain.ini", "[vip]\r\nskiptime=abc\r\nlimitspeed=200\r\nneg=-5\r\n").c_str());
    ini.SetSection(L"vip");
    // Text that is no number reads as 0, a missing key gives the default (even a negative one),
    // and a leading '-' is parsed.
    EXPECT_EQ(ini.GetInt(L"skiptime", 20), 0);
    EXPECT_EQ(ini.GetInt(L"limitspeed", 100), 200);
    EXPECT_EQ(ini.GetInt(L"neg", 1), -5);
    EXPECT_EQ(ini.GetInt(L"missing", 20), 20);
    EXPECT_EQ(ini.GetInt(L"missing", -7), -7);
}

TEST_F(IniTest, WriteStringWritesPlainKeysUnderTheStoredSection)
{
    const std::wstring path = m_folder / L"softinfo.ini";
    CIni ini(path.c_str());
    ini.SetSection(L"info");
    // WriteString stores the value as given. The test encrypts it with a key of its own, and the
    // file's section and key stay plain, so ReadProfileString finds them by their plain names.
    EXPECT_TRUE(ini.WriteString(L"info1", EncryptToHex(L"value", L"WorldKey")));
    EXPECT_STREQ(DecryptFromHex(CIni::ReadProfileString(L"info", L"info1", L"", path.c_str()), L"WorldKey"), L"value");
}

TEST_F(IniTest, Utf8FileReadsWithTheUtf8Flag)
{
    // "安装环境" in UTF-8, and a value that is no UTF-8 (read in the ANSI code page instead).
    CIni ini(Write(L"utf8.ini", "[pe]\r\ntitle=\xE5\xAE\x89\xE8\xA3\x85\xE7\x8E\xAF\xE5\xA2\x83\r\nascii=plain\r\n").c_str());
    // The UTF-8 flag is a public field; it is set before the first GetString so that GetString
    // decodes the file's bytes as UTF-8.
    ini.m_bUtf8 = TRUE;
    ini.SetSection(L"pe");
    EXPECT_STREQ(ini.GetString(L"title", L""), L"安装环境");
    EXPECT_STREQ(ini.GetString(L"ascii", L""), L"plain");
    EXPECT_STREQ(ini.GetString(L"missing", L"fallback"), L"fallback");
}

// Runs under the process's ANSI code page: app_ini_tests has Wine's default (1252),
// app_ini_tests_cp936 the users' 936, where "位 " (E4 BD 8D 20) is no valid GBK text and
// the platform's ANSI profile functions gave "浣?".
TEST_F(IniTest, Utf8TextComesThroughWholeUnderTheAnsiCodePage)
{
    const std::string text =
        "[win10_64]\r\n"
        "title=Windows 10 64\xE4\xBD\x8D \xE5\x8E\x9F\xE7\x89\x88\r\n"   // Windows 10 64位 原版
        "reference=\xE4\xB8\x93\xE4\xB8\x9A\xE7\x89\x88\r\n";           // 专业版
    CIni ini(Write(L"catalogue.ini", text).c_str());
    // Without the flag these bytes would be read in the ANSI code page, which is the case the
    // comment above describes.
    ini.m_bUtf8 = TRUE;
    ini.SetSection(L"win10_64");
    EXPECT_STREQ(ini.GetString(L"title", L""), L"Windows 10 64位 原版") << "code page " << ::GetACP();
    EXPECT_STREQ(ini.GetString(L"reference", L""), L"专业版") << "code page " << ::GetACP();
}

// Each case gives a whole file's bytes, the section and key to look up, and the text expected
// back, where "default" means not found.
struct Utf8LookupCase {
    const char* file;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
};

// The lookup rules of the platform's profile functions, which a UTF-8 file must keep.
TEST_F(IniTest, Utf8FileKeepsTheProfileLookupRules)
{
    const Utf8LookupCase cases[] = {
        {"[Files]\r\nTitle=a\r\n", L"files", L"TITLE", L"a"},                         // names without case
        {"  [ pe ]  \r\n  key  =  spaced value \t\r\n", L"pe", L"key", L"spaced value"},   // trimmed
        {"[pe]\r\nkey=first\r\nkey=second\r\n", L"pe", L"key", L"first"},              // first key wins
        {"[pe]\r\nkey=one\r\n[pe]\r\nkey=two\r\n", L"pe", L"key", L"one"},            // first section wins
        {"[pe]\r\nkey=\"quoted\"\r\n", L"pe", L"key", L"quoted"},                          // one pair of quotes goes
        {"[pe]\r\nkey='x'\r\n", L"pe", L"key", L"x"},
        {"[pe]\r\nkey=\"half\r\n", L"pe", L"key", L"\"half"},
        {"[pe]\r\nkey=a=b\r\n", L"pe", L"key", L"a=b"},                                  // the first '=' splits
        {"[pe]\r\nkey=\r\n", L"pe", L"key", L""},                                         // present but empty
        {"[pe]\nkey=unix\n", L"pe", L"key", L"unix"},                                     // LF line ends
        {"\xEF\xBB\xBF[pe]\r\nkey=\xE4\xBD\x8D\r\n", L"pe", L"key", L"位"},              // byte-order mark
        {"[\xE7\xB3\xBB\xE7\xBB\x9F]\r\n\xE5\x90\x8D=v\r\n", L"系统", L"名", L"v"},   // UTF-8 names
        {"key=outside\r\n[pe]\r\n", L"pe", L"key", L"default"},                         // no key before a section
        {"[pe]\r\nkey=v\r\n", L"other", L"key", L"default"},
        {"[pe]\r\nnoequals\r\n", L"pe", L"noequals", L"default"},
    };
    // Every case overwrites the same rules.ini and uses a new CIni, so no lookup state carries
    // over from one case to the next.
    for (const Utf8LookupCase& c : cases) {
        // On failure the file's text is printed with the message.
        SCOPED_TRACE(c.file);
        CIni ini(Write(L"rules.ini", c.file).c_str());
        ini.m_bUtf8 = TRUE;
        ini.SetSection(c.section);
        EXPECT_STREQ(ini.GetString(c.key, L"default"), c.expected);
    }
}

TEST_F(IniTest, Utf8FileIsReadAgainOnceItChanges)
{
    const std::wstring path = Write(L"changing.ini", "[pe]\r\nkey=old\r\n");
    CIni ini(path.c_str());
    ini.m_bUtf8 = TRUE;
    ini.SetSection(L"pe");
    EXPECT_STREQ(ini.GetString(L"key", L""), L"old");
    // The same path gets new contents; GetString has to pick them up instead of answering from
    // what it read before.
    Write(L"changing.ini", "[pe]\r\nkey=newer value\r\n");
    EXPECT_STREQ(ini.GetString(L"key", L""), L"newer value");
    ::DeleteFileW(path.c_str());
    // Once the file is deleted, the lookup falls back to the default.
    EXPECT_STREQ(ini.GetString(L"key", L"gone"), L"gone");
}

TEST_F(IniTest, CopyKeepsSectionAndPassword)
{
    CIni ini(Write(L"copy.ini", "").c_str());
    ini.SetPassword(L"pw");
    ini.SetSection(L"files");
    ini.m_bUtf8 = TRUE;
    // The copy takes the path, section, password and UTF-8 flag. Changing the copy's section
    // afterwards leaves the original's section as it was.
    CIni copy(ini);
    copy.SetSection(L"links");
    EXPECT_STREQ(ini.GetSection(), L"files");
    EXPECT_STREQ(copy.GetSection(), L"links");
    EXPECT_TRUE(copy.IsEncrypted());
    EXPECT_TRUE(copy.m_bUtf8);
    EXPECT_EQ(copy.GetPath(), ini.GetPath());
}

TEST(IniPathTest, RelativePathsResolveIntoTheProgramFolder)
{
    const std::wstring folder = scratch::ProgramFolder() + L"\\";
    // A relative name is joined to the program folder with a backslash, and subfolders are kept.
    EXPECT_EQ(std::wstring(CIni::ResolvePath(L"softinfo.ini").GetString()), folder + L"softinfo.ini");
    EXPECT_EQ(std::wstring(CIni::ResolvePath(L"sub\\a.ini").GetString()), folder + L"sub\\a.ini");
    // A full path is kept as it is. A drive with no backslash ("c:a.ini") is also left unchanged
    // and not joined to the program folder.
    EXPECT_STREQ(CIni::ResolvePath(L"D:\\x\\a.ini"), L"D:\\x\\a.ini");
    EXPECT_STREQ(CIni::ResolvePath(L"c:a.ini"), L"c:a.ini");
    // A CIni built with no path uses the program folder plus the app name plus ".ini", and the app
    // name as its section.
    const CIni byDefault;
    const std::wstring path = byDefault.GetPath().GetString();
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    EXPECT_EQ(path.substr(path.size() - 4), L".ini");
    EXPECT_EQ(std::wstring(CIni::GetAppName().GetString()) + L".ini", path.substr(folder.size()));
    EXPECT_STREQ(byDefault.GetSection(), CIni::GetAppName());
}

}  // namespace
