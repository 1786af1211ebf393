// "VarnixSim.exe" with no argument on the sample machines: the real program opens its main
// window, runs the system check against the sample server (or finds it stopped) and shows the
// outcome that the machine's facts support. Read from outside, as a user sees it: the texts
// of the page's controls, their colours on the screen, which buttons are enabled, where Next
// leads, and the log the program leaves.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "classlib/GdiPlus.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/ProgramWindows.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SystemFactRows.h"
#include "tests/support/Waiting.h"

using namespace machineharness;
using namespace programwindows;
using testsupport::BuiltProgramPath;
using testsupport::RunningProgram;
using testsupport::ScratchFolder;

namespace {
// The controls the test reads: the main window's mode buttons, the system check page's texts
// and buttons, the OS choice page's first list.
enum {
    kModeInstall = 10104, kModeUsb = 10105, kModeBackup = 10106,
    kRecheck = 10108, kNext = 10109, kStatus = 10110, kResult = 10111, kValueRow = 10140,
    kBackupFolderLink = 10141, kMsdnList = 500,
};

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::wstring HostPathOfEnvironment(const wchar_t* name)
{
    wchar_t unixPath[1024] = {};
    if (!::GetEnvironmentVariableW(name, unixPath, 1024))
        return L"";
    std::wstring path = L"Z:";
    for (const wchar_t* p = unixPath; *p; ++p)
        path += (*p == L'/') ? L'\\' : *p;
    return path;
}

// The sample server that the ctest fixture started, as VARNIX_SERVER_ADDRESSES takes it.
std::wstring SampleServerAddresses()
{
    std::ifstream ports(Utf8(HostPathOfEnvironment(L"VARNIX_E2E_SERVER") + L"\\ports.txt"));
    std::string line, http, https;
    while (std::getline(ports, line)) {
        if (line.rfind("http=", 0) == 0)
            http = line.substr(5);
        if (line.rfind("https=", 0) == 0)
            https = line.substr(6);
    }
    return L"https://127.0.0.1:" + std::wstring(https.begin(), https.end()) + L"/varnix/server.ini;http://127.0.0.1:" +
           std::wstring(http.begin(), http.end()) + L"/varnix/server-enc.ini";
}

// Where a stopped server would have listened: nothing answers there.
const wchar_t kStoppedServer[] = L"http://127.0.0.1:9/varnix/server.ini";

std::wstring ShotFolder()
{
    return testsupport::TestProgramDir();
}

class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

struct RunCase {
    const char* name;
    const wchar_t* machine;
    bool serverUp;
    const wchar_t* result;    // the whole result text
    bool resultRed;
    bool next, usb, backup;
    bool online;              // the network row says so
    const wchar_t* downloadDrive;
    const wchar_t* disabledDll = nullptr;   // a Wine DLL switched off for the program
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

const wchar_t kOnline[] = L"根据您的电脑配制, 推荐您安装WIN10 64位";
const wchar_t kPartial[] = L"离线状态,部分功能可用";
const wchar_t kConnected[] = L"网络已连接";
const wchar_t kNoNetwork[] = L"获取信息失败,请检查网络连接";
const wchar_t kUsbOnly[] = L"离线状态,仅U盘模式可用";
const wchar_t kUnusable[] = L"发生错误,无法使用些软件";

// Pixels of the text colour that says something went wrong.
size_t RedPixels(const std::vector<COLORREF>& pixels)
{
    size_t red = 0;
    for (COLORREF pixel : pixels)
        red += GetRValue(pixel) > 160 && GetGValue(pixel) < 90 && GetBValue(pixel) < 90;
    return red;
}

class MainWindowRun : public ::testing::TestWithParam<RunCase> {
protected:
    void TearDown() override
    {
        m_program.reset();
        ReleaseSampleMachine();
        ::SHDeleteKeyW(HKEY_CURRENT_USER, kProgramDefaults);
    }

    // Wine's per-program DLL settings (the environment of a started program does not reach
    // its loader): an empty entry switches the DLL off for VarnixSim.exe alone.
    static void DisableDll(const wchar_t* dll)
    {
        HKEY key = nullptr;
        const std::wstring path = std::wstring(kProgramDefaults) + L"\\DllOverrides";
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                                   &key, nullptr));
        ::RegSetValueExW(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        ::RegCloseKey(key);
    }
    static constexpr const wchar_t* kProgramDefaults = L"Software\\Wine\\AppDefaults\\VarnixSim.exe";

    // Starts the program on the prepared machine; its main window, or null.
    HWND Start(const RunCase& c)
    {
        std::wstring error;
        if (!PrepareSampleMachine(c.machine, m_machineRoot.Path(), error)) {
            ADD_FAILURE() << Utf8(error);
            return nullptr;
        }
        std::vector<std::wstring> env = {
            L"TEMP=" + m_temp.Path(), L"TMP=" + m_temp.Path(), L"VARNIX_MACHINE=" + MachineDescriptionPath(c.machine),
            L"VARNIX_BCDEDIT_JOURNAL=" + m_machineRoot.Path() + L"\\bcdedit.journal",
            L"VARNIX_RESTART_RECORD=" + m_machineRoot.Path() + L"\\restart.record",
            std::wstring(L"VARNIX_SERVER_ADDRESSES=") + (c.serverUp ? SampleServerAddresses() : kStoppedServer)};
        if (c.disabledDll)
            DisableDll(c.disabledDll);
        m_program.reset(new RunningProgram(L"\"" + BuiltProgramPath(L"VarnixSim.exe") + L"\"", env));
        if (!m_program->Started()) {
            ADD_FAILURE() << "VarnixSim.exe did not start";
            return nullptr;
        }
        return m_program->WaitForVisibleWindow(60000);
    }

    // Waits until the page's check has ended: its status says so and the re-check button is back.
    static bool WaitForCheck(HWND page)
    {
        return waiting::WaitFor(
            [&] { return ItemVisible(page, kRecheck) && ItemText(page, kStatus) == L"系统环境检测完毕!"; }, 120000,
            "the end of the system check (its re-check button and \"系统环境检测完毕!\")", 100);
    }

    static HWND WaitForPageChange(HWND window, HWND from, const char* file = __builtin_FILE(),
                                  int line = __builtin_LINE())
    {
        HWND page = nullptr;
        waiting::WaitFor([&] { return (page = VisiblePage(window)) != nullptr && page != from; }, 5000,
                         "another page of the main window", 50, file, line);
        return page != from ? page : nullptr;
    }

    // WM_CLOSE ends the main window without a question; the program must end cleanly.
    void Close(HWND window)
    {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        ASSERT_TRUE(m_program->WaitForExit(60000, &exitCode)) << "the program did not end after WM_CLOSE";
        EXPECT_EQ(0u, exitCode);
        // The work folder is gone with the program; no restart was asked for.
        EXPECT_TRUE(m_temp.Entries().empty());
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((m_machineRoot.Path() + L"\\restart.record").c_str()));
    }

    std::wstring DownloadFolder() const { return m_machineRoot.Path() + L"\\data\\" + ReadOemValues().dirName; }

    GdiplusSession m_gdiplus;
    ScratchFolder m_temp, m_machineRoot;
    std::unique_ptr<RunningProgram> m_program;
};

TEST_P(MainWindowRun, ShowsTheOutcomeThatTheMachineAndTheServerSupport)
{
    const RunCase& c = GetParam();
    HWND window = Start(c);
    ASSERT_NE(nullptr, window) << "no main window";
    HWND page = VisiblePage(window);
    ASSERT_NE(nullptr, page) << "no page shown";
    ASSERT_TRUE(WaitForCheck(page)) << "the system check did not end: " << Utf8(ItemText(page, kStatus));

    EXPECT_EQ(Utf8(c.result), Utf8(ItemText(page, kResult)));
    EXPECT_EQ(Utf8(c.online ? kConnected : kNoNetwork), Utf8(ItemText(page, kValueRow + 9)));
    EXPECT_EQ(c.next, ItemEnabled(page, kNext));
    EXPECT_EQ(c.usb, ItemEnabled(window, kModeUsb));
    EXPECT_EQ(c.backup, ItemEnabled(window, kModeBackup));
    // What went wrong shows in red on the screen, and only that.
    EXPECT_EQ(c.resultRed, RedPixels(ItemScreenPixels(page, kResult)) > 0) << "the outcome's colour";
    EXPECT_EQ(!c.online, RedPixels(ItemScreenPixels(page, kValueRow + 9)) > 0) << "the network row's colour";
    EXPECT_EQ(0u, RedPixels(ItemScreenPixels(page, kValueRow + 1))) << "the disk row's colour";

    // The machine's facts, and what WMI under this Wine answers for the rows that come from it.
    EXPECT_EQ(Utf8(L"当前系统盘符:M:,分区编号:0:1"), Utf8(ItemText(page, kValueRow + 1)));
    EXPECT_EQ(Utf8(L"1:ATASIM HDD 120G"), Utf8(ItemText(page, kValueRow + 7)));
    EXPECT_EQ(Utf8(std::wstring(c.downloadDrive) + L"\\" + ReadOemValues().dirName), Utf8(ItemText(page, kValueRow + 8)));
    const testsupport::SystemFactRows facts = testsupport::AskSystemFactRows();
    EXPECT_EQ(Utf8(facts.memory), Utf8(ItemText(page, kValueRow + 5)));
    if (c.disabledDll) {
        // Without WMI the rows that only it can fill say what is unknown, and nothing more.
        BOOL wow64 = FALSE;
        ::IsWow64Process(::GetCurrentProcess(), &wow64);
        EXPECT_EQ(Utf8(wow64 ? L" 64位" : L" 32位"), Utf8(ItemText(page, kValueRow + 0)));
        EXPECT_EQ(Utf8(L"未知计算机BIOS启动 (MBR分区)"), Utf8(ItemText(page, kValueRow + 2)));
        EXPECT_EQ("", Utf8(ItemText(page, kValueRow + 3)));
        EXPECT_EQ("", Utf8(ItemText(page, kValueRow + 4)));
        EXPECT_EQ(Utf8(L"未知型号"), Utf8(ItemText(page, kValueRow + 6)));
    } else {
        EXPECT_EQ(Utf8(facts.osCaption), Utf8(ItemText(page, kValueRow + 0)));
        EXPECT_EQ(Utf8(facts.machineKind + L"BIOS启动 (MBR分区)"), Utf8(ItemText(page, kValueRow + 2)));
        EXPECT_EQ(Utf8(facts.board), Utf8(ItemText(page, kValueRow + 3)));
        EXPECT_EQ(Utf8(facts.processor), Utf8(ItemText(page, kValueRow + 4)));
        EXPECT_EQ(Utf8(facts.video), Utf8(ItemText(page, kValueRow + 6)));
    }
    EXPECT_TRUE(SaveWindowShot(window, ShotFolder() + L"run_outcome_" + std::wstring(c.name, c.name + strlen(c.name)) +
                                           L".png"));

    if (c.result == std::wstring(kUsbOnly)) {
        // Next stays on the check and offers the USB maker instead.
        ::PostMessageW(::GetDlgItem(page, kNext), BM_CLICK, 0, 0);
        EXPECT_EQ(nullptr, WaitForPageChange(window, page));
        EXPECT_TRUE(ItemEnabled(window, kModeUsb));
        EXPECT_FALSE(ItemEnabled(window, kModeBackup));
        EXPECT_EQ(BST_CHECKED, ::SendMessageW(::GetDlgItem(window, kModeInstall), BM_GETCHECK, 0, 0));
    }
    if (c.result == std::wstring(kOnline) && !c.disabledDll) {
        // On through the wizard to the OS choice, by the page's own Next buttons.
        ::PostMessageW(::GetDlgItem(page, kNext), BM_CLICK, 0, 0);
        HWND folders = WaitForPageChange(window, page);
        ASSERT_NE(nullptr, folders);
        EXPECT_EQ(Utf8(L"备份路径:N:\\" + ReadOemValues().dirName + L"\\用户文件备份目录"),
                  Utf8(ItemText(folders, kBackupFolderLink)));
        ::PostMessageW(::GetDlgItem(folders, kNext), BM_CLICK, 0, 0);
        HWND choice = WaitForPageChange(window, folders);
        ASSERT_NE(nullptr, choice);
        EXPECT_TRUE(ItemVisible(choice, kMsdnList));
        EXPECT_TRUE(SaveWindowShot(window, ShotFolder() + L"run_os_choice.png"));
    }
    Close(window);
    if (c.result == std::wstring(kOnline)) {
        // A download folder chosen for the first time receives the log and the folder's info.
        for (const wchar_t* name : {L"日志.txt", L"softinfo.ini", L"此目录为重要文件请勿删除.txt"})
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((DownloadFolder() + L"\\" + name).c_str()))
                << Utf8(name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachines, MainWindowRun,
    ::testing::Values(
        RunCase{"online", L"mbr-bios", true, kOnline, false, true, true, true, true, L"N:"},
        // The server stopped: what the download folder holds decides.
        RunCase{"offline_partial", L"mbr-bios", false, kPartial, true, false, true, true, false, L"N:"},
        RunCase{"offline_unusable", L"mbr-fresh", false, kUnusable, true, false, false, false, false, L"N:"},
        // The only folder with room is on the system drive (storage mode 3).
        RunCase{"usb_only", L"mbr-full-data", true, kUsbOnly, true, true, true, false, true, L"M:"},
        RunCase{"no_disk_with_room", L"mbr-no-room", true, kUsbOnly, true, true, true, false, true, L"M:"},
        // WMI cannot be reached: its rows stay unknown, the outcome is the same.
        RunCase{"wmi_failing", L"mbr-bios", true, kOnline, false, true, true, true, true, L"N:", L"wbemprox"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
