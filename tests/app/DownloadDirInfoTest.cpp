// softinfo.ini, the dated text file and the shortcuts of the download folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <string>
#include "app/config/DownloadDirInfo.h"
#include "app/crypto/IniCrypt.h"
#include "app/VarnixApp.h"
#include "CryptoOracle.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Holds the time that PinnedTime hands out; PinTime sets it.
SYSTEMTIME g_pinnedTime;
void PinnedTime(SYSTEMTIME* time)
{
    *time = g_pinnedTime;
}

// Zeroes every field first, so seconds, milliseconds and the weekday are 0, then installs
// PinnedTime as the clock that the download info code reads.
void PinTime(WORD year, WORD month, WORD day, WORD hour, WORD minute)
{
    g_pinnedTime = SYSTEMTIME();
    g_pinnedTime.wYear = year;
    g_pinnedTime.wMonth = month;
    g_pinnedTime.wDay = day;
    g_pinnedTime.wHour = hour;
    g_pinnedTime.wMinute = minute;
    SetDownloadInfoClock(&PinnedTime);
}

// The first call measures the converted length and the second fills a buffer of exactly that size.
std::string ThreadAnsi(const CString& text)
{
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

// What survives the thread's code page: characters outside it become its default character.
CString AnsiRoundTrip(const CString& text)
{
    const std::string bytes = ThreadAnsi(text);
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    CString result;
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), result.GetBuffer(length), length);
    result.ReleaseBuffer(length);
    return result;
}

// Reads a key of section [info]. "<missing>" comes back when the key is absent, and values longer
// than 1023 characters are cut.
CString ReadInfo(const std::wstring& path, LPCWSTR key)
{
    wchar_t value[1024] = {};
    ::GetPrivateProfileStringW(L"info", key, L"<missing>", value, 1024, path.c_str());
    return value;
}

class DownloadDirInfoTest : public ::testing::Test {
protected:
    // Each test writes into its own scratch folder with fixed keys and texts. The record list is
    // cleared and rebuilt, and WritePeNameInfo reads it by m_nPeIndex.
    void SetUp() override
    {
        theApp.m_strDownloadDir = m_folder.Path().c_str();
        theApp.m_strWorldKey = L"Varnix-World-2021";
        theApp.m_strPersonalKey = L"Varnix-Personal-2021";
        theApp.m_strPeboottitle = L"Varnix PE 维护系统";
        theApp.m_strQqinfo = L"support";
        theApp.m_strOemPrefix = L"varnix";
        theApp.m_arrPeRecords.RemoveAll();
        theApp.BuildPeEnvironmentList();
    }
    void TearDown() override
    {
        // Passes null back to the clock setter so the pinned function is no longer installed for
        // later tests.
        SetDownloadInfoClock(nullptr);
        theApp.m_arrPeRecords.RemoveAll();
    }
    std::wstring InfoPath() const { return m_folder / L"softinfo.ini"; }

    scratch::Folder m_folder;
};

TEST_F(DownloadDirInfoTest, ValuesDecryptBackAndTheFileIsHidden)
{
    PinTime(2021, 10, 8, 9, 5);
    theApp.WriteDownloadDirInfo();
    const std::wstring path = InfoPath();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);

    const struct {
        const wchar_t* key;
        CString plain;
    } expected[] = {
        {L"info1", theApp.m_strPeboottitle}, {L"info2", theApp.m_strPersonalKey}, {L"info4", theApp.m_strQqinfo},
        {L"info5", L"5"}, {L"info6", L"1"},
    };
    for (const auto& e : expected) {
        const CString stored = ReadInfo(path, e.key);
        // Each stored value is checked twice: byte for byte against the independent oracle, and by
        // decrypting it with the program's own code. info2 is the personal key stored under the
        // world key.
        EXPECT_EQ(std::string(CStringA(stored)),
                  oracle::EncryptedHex(ThreadAnsi(e.plain), ThreadAnsi(theApp.m_strWorldKey))) << CStringA(e.key);
        EXPECT_EQ(DecryptFromHex(stored, theApp.m_strWorldKey), AnsiRoundTrip(e.plain)) << CStringA(e.key);
    }
    // Neither info3 nor pename is written by WriteDownloadDirInfo.
    EXPECT_STREQ(ReadInfo(path, L"info3"), L"<missing>");
    EXPECT_STREQ(ReadInfo(path, L"pename"), L"<missing>");
}

TEST_F(DownloadDirInfoTest, EachPreparationAppendsADatedLine)
{
    const std::wstring note = m_folder / kDownloadDirNoteName;
    ASSERT_TRUE(scratch::WriteBytes(note, "2020-01-01-0-0\r\n"));
    PinTime(2021, 10, 8, 9, 5);
    theApp.WriteDownloadDirInfo();
    PinTime(2021, 10, 8, 23, 59);
    theApp.WriteDownloadDirInfo();
    // The existing line is kept and each call appends a CRLF line. Month and day are two digits
    // while hour and minute are not padded, so 9:05 gives "9-5".
    EXPECT_EQ(scratch::ReadBytes(note), "2020-01-01-0-0\r\n2021-10-08-9-5\r\n2021-10-08-23-59\r\n");
}

TEST_F(DownloadDirInfoTest, PeNameAloneLeavesANewFileVisible)
{
    theApp.m_nPeIndex = 2;
    theApp.WritePeNameInfo();
    const std::wstring path = InfoPath();
    ASSERT_TRUE(scratch::Exists(path));
    EXPECT_FALSE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // Index 2 names varnix10pe.wim. A file made only by WritePeNameInfo is not hidden.
    EXPECT_STREQ(DecryptFromHex(ReadInfo(path, L"pename"), theApp.m_strWorldKey), L"varnix10pe.wim");

    // Keys of an earlier preparation stay; pename is rewritten.
    theApp.WriteDownloadDirInfo();
    theApp.m_nPeIndex = 0;
    theApp.WritePeNameInfo();
    // Index 0 names varnix7pe.wim, and rewriting pename leaves info1 from the earlier preparation
    // in place.
    EXPECT_STREQ(DecryptFromHex(ReadInfo(path, L"pename"), theApp.m_strWorldKey), L"varnix7pe.wim");
    EXPECT_STRNE(ReadInfo(path, L"info1"), L"<missing>");
}

TEST_F(DownloadDirInfoTest, PeNameWithoutARecordWritesNothing)
{
    theApp.m_arrPeRecords.RemoveAll();
    theApp.m_nPeIndex = 2;
    theApp.WritePeNameInfo();
    // Without records no file is created at all, not even an empty one.
    EXPECT_FALSE(scratch::Exists(InfoPath()));
}

// --- shortcuts ---

CString ShellFolder(int csidl)
{
    // A failing SHGetFolderPathW leaves the zeroed buffer, so the result is empty; the first
    // shortcut test asserts against that.
    wchar_t folder[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

struct ShortcutFacts {
    bool read = false;
    std::wstring target, description, workingDirectory, arguments;
    // Starts at 1 so an expected 0 proves that GetHotkey wrote it. read stays false unless Load
    // succeeded.
    WORD hotkey = 1;
};

ShortcutFacts ReadShortcut(const std::wstring& path)
{
    ShortcutFacts facts;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return facts;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            wchar_t text[1024] = {};
            // SLGP_RAWPATH returns the stored path without expanding environment strings. text is
            // cleared before each getter so a failing getter yields an empty value rather than the
            // previous one.
            link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
            facts.target = text;
            text[0] = 0;
            link->GetDescription(text, 1024);
            facts.description = text;
            text[0] = 0;
            link->GetWorkingDirectory(text, 1024);
            facts.workingDirectory = text;
            text[0] = 0;
            link->GetArguments(text, 1024);
            facts.arguments = text;
            link->GetHotkey(&facts.hotkey);
            facts.read = true;
        }
        file->Release();
    }
    link->Release();
    return facts;
}

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A name of this run's own, so nothing of the prefix's is touched.
        wchar_t name[64];
        _snwprintf(name, 64, L"VarnixTest-%lu", ::GetCurrentProcessId());
        m_productName = name;
        // The desktop and start menu links are both named after this run's product name, and
        // TearDown deletes both.
        m_links[0] = std::wstring(ShellFolder(CSIDL_DESKTOPDIRECTORY).GetString()) + L"\\" + name + L".lnk";
        m_links[1] = std::wstring(ShellFolder(CSIDL_STARTMENU).GetString()) + L"\\" + name + L".lnk";
        theApp.m_strProductName = name;
        theApp.m_strDownloadDir = m_folder.Path().c_str();
        theApp.m_bShortcutsCreated = FALSE;
    }
    void TearDown() override
    {
        for (const std::wstring& link : m_links)
            ::DeleteFileW(link.c_str());
        theApp.m_strProductName = L"Varnix";
        theApp.m_bShortcutsCreated = FALSE;
        ::CoUninitialize();
    }
    std::wstring m_productName;
    std::wstring m_links[2];
    scratch::Folder m_folder;
};

TEST_F(ShortcutTest, DesktopAndStartMenuShortcutsPointAtTheCopy)
{
    ASSERT_FALSE(ShellFolder(CSIDL_DESKTOPDIRECTORY).IsEmpty());
    theApp.CreateShortcuts();
    // The executable is copied into the download folder under its own name, and both shortcuts
    // point at that copy, not at the running file.
    const std::wstring copy = m_folder / std::wstring(theApp.m_strExeName.GetString());
    EXPECT_EQ(scratch::ReadBytes(copy), scratch::ReadBytes(std::wstring(theApp.m_strExePath.GetString())));
    EXPECT_TRUE(theApp.m_bShortcutsCreated);
    for (const std::wstring& linkPath : m_links) {
        SCOPED_TRACE(std::string(CStringA(linkPath.c_str())));
        const ShortcutFacts facts = ReadShortcut(linkPath);
        ASSERT_TRUE(facts.read);
        EXPECT_EQ(facts.target, copy);
        EXPECT_EQ(facts.description, L"一键重装/U盘启动 无需电脑技术,小白在家也可自己完成安装,三步到位,安全简单!");
        // The working directory is stored quoted and with a trailing backslash: a folder X reads
        // back as "X\" including the quotes.
        EXPECT_EQ(facts.workingDirectory, L"\"" + m_folder.Path() + L"\\\"");
        EXPECT_EQ(facts.arguments, L"");
        EXPECT_EQ(facts.hotkey, 0);
    }
}

// After the first call sets m_bShortcutsCreated, a second call recreates the deleted copy but no
// deleted shortcut.
TEST_F(ShortcutTest, ASecondCallCopiesAgainButMakesNoShortcut)
{
    theApp.CreateShortcuts();
    for (const std::wstring& link : m_links)
        ASSERT_TRUE(::DeleteFileW(link.c_str()));
    const std::wstring copy = m_folder / std::wstring(theApp.m_strExeName.GetString());
    ASSERT_TRUE(::DeleteFileW(copy.c_str()));
    theApp.CreateShortcuts();
    EXPECT_TRUE(scratch::Exists(copy));
    for (const std::wstring& link : m_links)
        EXPECT_FALSE(scratch::Exists(link));
}

TEST_F(ShortcutTest, CreateLinkNamesAndFolders)
{
    const std::wstring target = m_folder / L"tool.exe";
    ASSERT_TRUE(scratch::WriteBytes(target, "MZ"));
    const std::wstring linkFolder = m_folder / L"links/sub";   // made, slashes and all
    {
        ShortcutLinkHelper helper;
        EXPECT_TRUE(CreateLink(helper, target.c_str(), linkFolder.c_str(), L"Named.lnk"));
        // The folder's slashes stay in the path; only the folder's creation turns them.
        EXPECT_EQ(std::wstring(helper.linkPath), m_folder / L"links/sub\\Named.lnk");
    }
    {
        ShortcutLinkHelper helper;
        EXPECT_TRUE(CreateLink(helper, target.c_str(), (m_folder.Path() + L"\\").c_str(), nullptr));
        EXPECT_EQ(std::wstring(helper.linkPath), m_folder / L"tool.lnk");
    }
    {
        ShortcutLinkHelper helper;
        EXPECT_TRUE(CreateLink(helper, target.c_str(), m_folder.Path().c_str(), L"Other.LNK"));
        // A name counts as a link name only when it ends in ".lnk" exactly, so "Other.LNK" gets
        // ".lnk" appended. A null name takes the target's base name, and a folder ending in a
        // backslash gets no second one.
        EXPECT_EQ(std::wstring(helper.linkPath), m_folder / L"Other.LNK.lnk");   // ".lnk" compared exactly
    }
    EXPECT_TRUE(ReadShortcut(m_folder / L"links\\sub\\Named.lnk").read);
    EXPECT_TRUE(ReadShortcut(m_folder / L"tool.lnk").read);
    ShortcutLinkHelper helper;
    // A target that does not exist makes CreateLink fail.
    EXPECT_FALSE(CreateLink(helper, (m_folder / L"missing.exe").c_str(), m_folder.Path().c_str(), L"x"));
}

TEST(CreateLinkDirectoryTest, FilesAreRefusedFoldersAreMade)
{
    scratch::Folder folder;
    const std::wstring file = folder / L"file";
    ASSERT_TRUE(scratch::WriteBytes(file, "x"));
    // A file is refused with or without a trailing backslash. An existing folder passes, and a
    // missing nested path with forward slashes is made level by level.
    EXPECT_FALSE(CreateLinkDirectory(file.c_str()));
    EXPECT_FALSE(CreateLinkDirectory((file + L"\\").c_str()));
    EXPECT_TRUE(CreateLinkDirectory(folder.Path().c_str()));
    EXPECT_TRUE(CreateLinkDirectory((folder / L"a/b/c/").c_str()));
    EXPECT_NE(::GetFileAttributesW((folder / L"a\\b\\c").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(SlashesToBackslashesTest, CountsTheTurnedSlashes)
{
    wchar_t out[32];
    // Only forward slashes are turned and counted: "a/b\c//d" has three, and its backslash stays
    // as it is. An empty input gives 0 and an empty output.
    EXPECT_EQ(SlashesToBackslashes(L"a/b\\c//d", out), 3);
    EXPECT_STREQ(out, L"a\\b\\c\\\\d");
    EXPECT_EQ(SlashesToBackslashes(L"", out), 0);
    EXPECT_STREQ(out, L"");
}

}  // namespace
