// The backup and restore page in VarnixSim.exe on the sample machine with image disks, against
// the sample servers of the ctest fixture: driven from outside as a user would (its buttons, the
// system's file dialogs, the message boxes), judged by what it leaves on the machine: the task
// file (checked with the tests' independent RC4/MD5 oracle), the markers, the boot entry, the
// downloads and the restart record. Screenshots of its faces are kept beside the test program.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "tests/app/CryptoOracle.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/WideText.h"

using namespace machineharness;
using testsupport::BuiltProgramPath;
using testsupport::RunningProgram;
using testsupport::ScratchFolder;
using testini::IniValue;
using testini::KeyOrder;
using testsupport::Utf8;
using testsupport::WaitFor;

namespace {

enum {
    kModeBackup = 10106, kBackupId = 10701, kRestoreId = 10702, kChooseBackupId = 10703, kChooseRestoreId = 10704,
    kFormatGhoId = 10705, kFormatWimId = 10706, kBackupPathId = 10707, kRestorePathId = 10708, kStatusId = 10709,
    kBoxFirstButton = 103, kBoxSecondButton = 104,
};
const wchar_t kPeEntry[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";

std::string Ansi(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// What the ANSI code page keeps of a text.
std::wstring ThroughAnsi(const std::wstring& text)
{
    const std::string ansi = Ansi(text);
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return wide;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A control's text, asked of the control (GetWindowText reads no other process's edit box).
std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (window)
        ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// ImageMagick's import (a Linux program, which Wine starts like any other) writes a picture of
// the screen; Wine gives no handle to wait on, so the file is watched until it stops growing.
bool TakeScreenshot(const std::wstring& name)
{
    const std::wstring path = TestProgramFolder() + name;
    ::DeleteFileW(path.c_str());
    std::wstring unixPath = path.substr(2);
    for (wchar_t& c : unixPath)
        if (c == L'\\')
            c = L'/';
    std::wstring commandLine = L"/usr/bin/import -window root \"" + unixPath + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(L"/usr/bin/import", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    LONGLONG last = -1;
    for (int i = 0; i < 200; ++i) {
        ::Sleep(100);
        WIN32_FILE_ATTRIBUTE_DATA data;
        const LONGLONG size = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)
                                  ? (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                                  : -1;
        if (size > 0 && size == last)
            return true;
        last = size;
    }
    return false;
}

// The ports.txt of one of the fixture's servers.
int ServerPort(const wchar_t* server)
{
    wchar_t state[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"VARNIX_GHOST_SERVERS", state, MAX_PATH);
    const std::wstring text = ReadUtf8File(std::wstring(state) + L"\\" + server + L"\\ports.txt");
    const size_t at = text.find(L"http=");
    return at == std::wstring::npos ? 0 : _wtoi(text.c_str() + at + 5);
}

std::string RequestLog(const wchar_t* server)
{
    wchar_t state[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"VARNIX_GHOST_SERVERS", state, MAX_PATH);
    return scratch::ReadBytes(std::wstring(state) + L"\\" + server + L"\\requests.log");
}

struct WindowSearch {
    DWORD processId;
    HWND except;
    std::function<bool(HWND)> accept;
    HWND found = nullptr;
};

BOOL CALLBACK SearchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && window != search->except && ::IsWindowVisible(window) && search->accept(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK SearchChild(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    if (search->accept(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

class GhostPageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_program.reset();
        ReleaseSampleMachine();
    }

    std::wstring Downloads() const { return m_root.Path() + L"\\data\\" + m_oem.dirName; }
    std::wstring TaskFile() const { return Downloads() + L"\\autotask.conf"; }
    std::wstring Journal() const { return m_root.Path() + L"\\bcdedit.journal"; }
    std::wstring RestartRecord() const { return m_root.Path() + L"\\restart.record"; }

    // The machine ready and the program's backup page shown once its system check is done.
    void Start(const wchar_t* server, const std::function<void()>& beforeStart = nullptr,
               const std::vector<std::wstring>& extraEnv = {})
    {
        std::wstring error;
        ASSERT_TRUE(PrepareSampleMachine(L"mbr-bios-images", m_root.Path(), error)) << Utf8(error);
        if (beforeStart)
            beforeStart();
        const int port = ServerPort(server);
        ASSERT_NE(port, 0) << "the fixture's sample server " << Utf8(server) << " is not running";
        m_logStart = RequestLog(server).size();
        m_server = server;
        std::vector<std::wstring> env = {
            L"TEMP=" + m_temp.Path(), L"TMP=" + m_temp.Path(),
            L"VARNIX_MACHINE=" + MachineDescriptionPath(L"mbr-bios-images"), L"VARNIX_BCDEDIT_JOURNAL=" + Journal(),
            L"VARNIX_RESTART_RECORD=" + RestartRecord(),
            L"VARNIX_SERVER_ADDRESSES=http://127.0.0.1:" + std::to_wstring(port) + L"/varnix/server.ini"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        m_program.reset(new RunningProgram(L"\"" + BuiltProgramPath(L"VarnixSim.exe") + L"\"", env));
        ASSERT_TRUE(m_program->Started());
        m_main = m_program->WaitForVisibleWindow(60000);
        ASSERT_NE(m_main, nullptr);
        // The system check hands the page its default backup path once it is online.
        ASSERT_TRUE(WaitFor([&] { return !TextOf(Control(kBackupPathId)).empty(); }, 120000))
            << "the system check did not finish online";
        // As a click on the mode button does: the button checked, then its command.
        ::SendMessageW(Control(kModeBackup), BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(kModeBackup, BN_CLICKED), 0);
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(::GetParent(Control(kBackupId))) != FALSE; }, 10000));
        m_page = ::GetParent(Control(kBackupId));
    }

    HWND Control(int id) const
    {
        WindowSearch search{0, nullptr, [id](HWND window) { return ::GetDlgCtrlID(window) == id; }};
        ::EnumChildWindows(m_main, SearchChild, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    void Click(int id) const
    {
        ::PostMessageW(m_page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }

    // A visible top-level window of the program other than the main window.
    HWND WaitForWindow(const std::function<bool(HWND)>& accept, DWORD timeoutMs = 15000) const
    {
        HWND found = nullptr;
        WaitFor(
            [&] {
                WindowSearch search{m_program->ProcessId(), m_main, accept};
                ::EnumWindows(SearchWindow, reinterpret_cast<LPARAM>(&search));
                found = search.found;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    // The program's message box with one button (a refusal); it is answered and gone on return.
    bool AnswerRefusal(const wchar_t* screenshot = nullptr)
    {
        HWND box = WaitForWindow([](HWND w) {
            return ::GetDlgItem(w, kBoxFirstButton) != nullptr && ::GetDlgItem(w, kBoxSecondButton) == nullptr;
        });
        if (!box)
            return false;
        if (screenshot) {
            ::Sleep(300);
            EXPECT_TRUE(TakeScreenshot(screenshot));
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(kBoxFirstButton, BN_CLICKED), 0);
        return WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000);
    }

    // Opens a file dialog through the page's button (the dialog that button must open, by its
    // title) and confirms path in it.
    bool ChooseFile(int buttonId, const std::wstring& path)
    {
        Click(buttonId);
        HWND dialog = WaitForWindow([](HWND w) {
            return ::GetDlgItem(w, 0x47C) != nullptr || ::GetDlgItem(w, 0x480) != nullptr;
        });
        if (!dialog)
            return false;
        EXPECT_EQ(Utf8(TextOf(dialog)), Utf8(buttonId == kChooseBackupId ? L"选择镜像保存路径" : L"选择镜像文件"));
        HWND nameBox = ::GetDlgItem(dialog, 0x47C) ? ::GetDlgItem(dialog, 0x47C) : ::GetDlgItem(dialog, 0x480);
        ::SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
        return WaitFor([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000);
    }

    // The program ends by itself once its task is written, asking the system for a restart.
    void ExpectTaskAndRestart()
    {
        EXPECT_TRUE(m_program->WaitForExit(180000))
            << "the program did not close after its task; its status: " << Utf8(TextOf(Control(kStatusId)))
            << "\nits log:\n" << ProgramLog();
        EXPECT_TRUE(Exists(RestartRecord()));
        EXPECT_NE(ReadUtf8File(Journal()).find(std::wstring(L"/default ") + kPeEntry), std::wstring::npos);
        EXPECT_EQ(scratch::ReadBytes(m_root.Path() + L"\\system\\davuzor.dat"), "");
        EXPECT_TRUE(Exists(m_root.Path() + L"\\system\\davuzor.dat"));
        EXPECT_TRUE(::GetFileAttributesW(TaskFile().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    }

    std::string Encrypted(const std::wstring& plain) const
    {
        return oracle::EncryptedHex(Ansi(plain), Ansi(m_oem.personalKey));
    }
    // A task value decrypted with the oracle (RC4 under the MD5 of the password is its own inverse).
    std::wstring Decrypted(const wchar_t* key) const
    {
        const std::string hex = Utf8(IniValue(TaskFile(), L"task", key));
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        const std::string plain = oracle::Rc4(oracle::Md5(Ansi(m_oem.personalKey)), bytes);
        const int length = ::MultiByteToWideChar(CP_ACP, 0, plain.data(), static_cast<int>(plain.size()), nullptr, 0);
        std::wstring wide(length, L'\0');
        if (length > 0)
            ::MultiByteToWideChar(CP_ACP, 0, plain.data(), static_cast<int>(plain.size()), &wide[0], length);
        return wide;
    }
    void ExpectTaskValue(const wchar_t* key, const std::wstring& plain) const
    {
        EXPECT_EQ(Utf8(IniValue(TaskFile(), L"task", key)), Encrypted(plain)) << Utf8(key) << " should be " << Utf8(plain);
    }
    // The program's log in the download folder, in its ANSI code page.
    std::string ProgramLog() const
    {
        const std::string ansi = scratch::ReadBytes(Downloads() + L"\\日志.txt");
        const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
        std::wstring wide(length, L'\0');
        if (length > 0)
            ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
        return Utf8(wide);
    }
    // Whether a file of the extension pack lies in the download folder.
    bool ExtensionPackKept() const
    {
        WIN32_FIND_DATAW found;
        const HANDLE find = ::FindFirstFileW((Downloads() + L"\\*pesoft*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        ::FindClose(find);
        return true;
    }
    // The requests of this test's run.
    std::string Requests() const { return RequestLog(m_server).substr(m_logStart); }

    OemValues m_oem = ReadOemValues();
    ScratchFolder m_temp, m_root;
    std::unique_ptr<RunningProgram> m_program;
    HWND m_main = nullptr, m_page = nullptr;
    const wchar_t* m_server = L"full";
    size_t m_logStart = 0;
};

std::wstring PeFileName(const OemValues& oem)
{
    return PlacedPeFileName(oem);
}

TEST_F(GhostPageTest, BackupToGhostWithThePePresentFetchesOnlyTheExtensionPack)
{
    Start(L"full");
    const std::wstring defaultPath = TextOf(Control(kBackupPathId));
    const std::wstring folder = L"N:\\" + m_oem.dirName + L"\\系统备份目录\\";
    EXPECT_EQ(Upper(defaultPath).rfind(Upper(folder), 0), 0u) << Utf8(defaultPath);
    EXPECT_EQ(Upper(defaultPath.substr(defaultPath.size() - 4)), L".GHO");
    EXPECT_TRUE(Exists(Downloads() + L"\\系统备份目录"));
    EXPECT_TRUE(TakeScreenshot(L"ghost_page_choosing.png"));

    Click(kBackupId);
    ExpectTaskAndRestart();
    EXPECT_EQ(KeyOrder(TaskFile(), L"task"), (std::vector<std::wstring>{L"mode", L"auto", L"image", L"source"}));
    ExpectTaskValue(L"mode", L"backup");
    ExpectTaskValue(L"auto", L"1");
    // The box shows the path in capitals; the task names it as the page holds it, in the ANSI
    // text that the encrypted form carries.
    EXPECT_EQ(Upper(Decrypted(L"image")), ThroughAnsi(defaultPath.substr(2)));
    ExpectTaskValue(L"source", L"local");
    const std::wstring tag = m_root.Path() + L"\\data\\" + defaultPath.substr(3, defaultPath.size() - 7) + L"_backuptag";
    EXPECT_TRUE(Exists(tag)) << Utf8(tag);
    // The PE environment was there and verified: only the extension pack came from the server.
    const std::string requests = Requests();
    EXPECT_EQ(requests.find(Utf8(PeFileName(m_oem))), std::string::npos) << requests;
    EXPECT_NE(requests.find("pesoft.dat"), std::string::npos) << requests;
}

TEST_F(GhostPageTest, BackupToWimOverAnEarlierSetupTaskKeepsItsIndex)
{
    Start(L"full", [&] {
        // An earlier setup task, and the folder the save dialog is to use.
        const std::wstring path = TaskFile();
        for (const auto& key : std::vector<std::pair<std::wstring, std::wstring>>{
                 {L"mode", L"setup"}, {L"auto", L"1"}, {L"image", L"win10_64_msdn.gho"}, {L"source", L"net"},
                 {L"index", L"7"}}) {
            const std::string hex = oracle::EncryptedHex(Ansi(key.second), Ansi(m_oem.personalKey));
            ::WritePrivateProfileStringW(L"task", key.first.c_str(), std::wstring(hex.begin(), hex.end()).c_str(),
                                         path.c_str());
        }
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
        scratch::MakeFolder(m_root.Path() + L"\\images\\bak");
    });
    // Switching the format turns the extension over and back.
    const std::wstring ghost = Upper(TextOf(Control(kBackupPathId)));
    ::SendMessageW(Control(kFormatWimId), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Upper(TextOf(Control(kBackupPathId))) == ghost.substr(0, ghost.size() - 4) + L".WIM"; },
                        5000))
        << Utf8(TextOf(Control(kBackupPathId)));
    ::SendMessageW(Control(kFormatGhoId), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Upper(TextOf(Control(kBackupPathId))) == ghost; }, 5000));
    ::SendMessageW(Control(kFormatWimId), BM_CLICK, 0, 0);

    // A name without extension gets the format's one.
    ASSERT_TRUE(ChooseFile(kChooseBackupId, L"D:\\bak\\system"));
    EXPECT_TRUE(WaitFor([&] { return Upper(TextOf(Control(kBackupPathId))) == L"D:\\BAK\\SYSTEM.WIM"; }, 5000))
        << Utf8(TextOf(Control(kBackupPathId)));

    Click(kBackupId);
    ExpectTaskAndRestart();
    ExpectTaskValue(L"mode", L"backup");
    ExpectTaskValue(L"image", L"\\bak\\system.wim");
    ExpectTaskValue(L"source", L"local");
    // A backup writes no index: the earlier task's stays.
    ExpectTaskValue(L"index", L"7");
    EXPECT_TRUE(Exists(m_root.Path() + L"\\images\\bak\\system_backuptag"));
}

TEST_F(GhostPageTest, RestoreDownloadsTheMissingPeFromTheServer)
{
    Start(L"full", [&] {
        ASSERT_TRUE(::DeleteFileW((Downloads() + L"\\" + PeFileName(m_oem)).c_str()));
    });
    ASSERT_TRUE(ChooseFile(kChooseRestoreId, L"D:\\img\\win7.gho"));
    EXPECT_TRUE(WaitFor([&] { return Upper(TextOf(Control(kRestorePathId))) == L"D:\\IMG\\WIN7.GHO"; }, 5000));
    EXPECT_TRUE(TakeScreenshot(L"ghost_page_restore_chosen.png"));
    Click(kRestoreId);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(Control(kStatusId)) != FALSE; }, 5000));
    EXPECT_FALSE(::IsWindowVisible(Control(kRestoreId)));
    EXPECT_TRUE(TakeScreenshot(L"ghost_page_working.png"));

    ExpectTaskAndRestart();
    EXPECT_EQ(KeyOrder(TaskFile(), L"task"),
              (std::vector<std::wstring>{L"mode", L"index", L"auto", L"image", L"source"}));
    ExpectTaskValue(L"mode", L"setup");
    ExpectTaskValue(L"index", L"1");
    ExpectTaskValue(L"auto", L"1");
    ExpectTaskValue(L"image", L"\\img\\win7.gho");
    ExpectTaskValue(L"source", L"local");
    EXPECT_FALSE(Exists(m_root.Path() + L"\\images\\img\\win7_backuptag"));
    // The PE environment came from the server, with the catalogue's bytes.
    const std::string requests = Requests();
    EXPECT_NE(requests.find(Utf8(PeFileName(m_oem))), std::string::npos) << requests;
    EXPECT_NE(ReadUtf8File(Journal()).find(PeFileName(m_oem)), std::wstring::npos);
    EXPECT_GT(scratch::ReadBytes(Downloads() + L"\\" + PeFileName(m_oem)).size(), 1000u);
}

TEST_F(GhostPageTest, RefusesAMissingImageAndPathsOnTheSystemPartition)
{
    Start(L"full", [&] {
        ASSERT_TRUE(::CopyFileW((m_root.Path() + L"\\usb\\win7.gho").c_str(),
                                (m_root.Path() + L"\\system\\win7.gho").c_str(), FALSE));
    });
    const std::wstring backupPath = TextOf(Control(kBackupPathId));

    Click(kRestoreId);
    EXPECT_TRUE(AnswerRefusal(L"ghost_refusal_no_image.png"));

    ASSERT_TRUE(ChooseFile(kChooseRestoreId, L"M:\\win7.gho"));
    EXPECT_TRUE(AnswerRefusal(L"ghost_refusal_restore_on_system.png"));
    // The hint is gone, and no image is taken.
    EXPECT_EQ(TextOf(Control(kRestorePathId)), L"");

    ASSERT_TRUE(ChooseFile(kChooseBackupId, L"M:\\system.gho"));
    EXPECT_TRUE(AnswerRefusal(L"ghost_refusal_backup_on_system.png"));
    EXPECT_EQ(TextOf(Control(kBackupPathId)), backupPath);

    // Still choosing: nothing was written and nothing restarts.
    Click(kRestoreId);
    EXPECT_TRUE(AnswerRefusal());
    EXPECT_TRUE(::IsWindowVisible(Control(kBackupId)));
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(Exists(m_root.Path() + L"\\system\\davuzor.dat"));
    EXPECT_FALSE(Exists(RestartRecord()));
}

// Restarting without the boot entry would boot the old system with no task done.
TEST_F(GhostPageTest, ABootEntryThatCannotBeAddedIsReportedAndNothingRestarts)
{
    Start(L"full", nullptr, {std::wstring(L"VARNIX_BCDEDIT_FAIL= /create ") + kPeEntry});
    Click(kBackupId);
    EXPECT_TRUE(AnswerRefusal());
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(Control(kBackupId)) != FALSE; }, 10000))
        << "the page did not go back to its choices";
    EXPECT_FALSE(::IsWindowVisible(Control(kStatusId)));
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(Exists(m_root.Path() + L"\\system\\davuzor.dat"));
    EXPECT_FALSE(m_program->WaitForExit(2000));
    EXPECT_FALSE(Exists(RestartRecord()));
}

TEST_F(GhostPageTest, AnExtensionPackThatNoLinkFetchesIsLeftOut)
{
    Start(L"nopesoft");
    Click(kBackupId);
    ExpectTaskAndRestart();
    ExpectTaskValue(L"mode", L"backup");
    EXPECT_NE(Requests().find("pesoft.dat"), std::string::npos);
    EXPECT_FALSE(ExtensionPackKept());
}

// A record that carries an MD5 takes a download only when it matches, whatever its verify mode:
// the "badpe" and "badpesoft" servers serve the PE environments or the extension pack with other
// bytes, under verify mode 0.
TEST_F(GhostPageTest, APeDownloadWhoseMd5DoesNotMatchItsRecordIsRefused)
{
    Start(L"badpe", [&] { ASSERT_TRUE(::DeleteFileW((Downloads() + L"\\" + PeFileName(m_oem)).c_str())); });
    Click(kBackupId);
    EXPECT_TRUE(AnswerRefusal()) << "no download-failure box; the page's status: " << Utf8(TextOf(Control(kStatusId)));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(Control(kBackupId)) != FALSE; }, 10000))
        << "the page did not go back to its choices";
    EXPECT_NE(Requests().find("/corrupt/" + Utf8(PeFileName(m_oem))), std::string::npos) << Requests();
    EXPECT_FALSE(Exists(Downloads() + L"\\" + PeFileName(m_oem)));
    EXPECT_NE(ProgramLog().find("has the wrong MD5"), std::string::npos) << ProgramLog();
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(m_program->WaitForExit(2000));
    EXPECT_FALSE(Exists(RestartRecord()));
}

TEST_F(GhostPageTest, AnExtensionPackWhoseMd5DoesNotMatchItsRecordIsLeftOut)
{
    Start(L"badpesoft");
    Click(kBackupId);
    ExpectTaskAndRestart();
    ExpectTaskValue(L"mode", L"backup");
    EXPECT_NE(Requests().find("/corrupt/"), std::string::npos) << Requests();
    EXPECT_EQ(Requests().find(Utf8(PeFileName(m_oem))), std::string::npos) << "the PE present was fetched again";
    EXPECT_NE(ProgramLog().find("has the wrong MD5"), std::string::npos) << ProgramLog();
    EXPECT_FALSE(ExtensionPackKept()) << "the extension pack with the wrong bytes was kept";
}

}  // namespace
