// The main window with its pages, as a user meets it: the system check runs by itself on the
// sample machine against the sample servers and ends in one of its four outcomes; the wizard,
// the mode buttons, the close questions, the keys, the debug switch, the single-instance
// message, the version check and the device watch are driven by messages and real clicks.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "controls/MessageBoxAnswers.h"
#include "resources/resource.h"
#include "tests/controls/MouseInput.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "workflow/BackupDlg.h"
#include "workflow/GhostDlg.h"
#include "workflow/LinkOpener.h"
#include "workflow/ManualDlg.h"
#include "workflow/OsDownloadDlg.h"
#include "workflow/OsSelectDlg.h"
#include "workflow/OsinfoDlg.h"
#include "workflow/PrivateMessages.h"
#include "workflow/RebootDlg.h"
#include "workflow/UsbMaker.h"

using namespace workflowtest;

namespace {
std::string Utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::string Utf8(const std::wstring& text)
{
    return Utf8(text.c_str());
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The links that the window would have opened; written on the window's thread.
std::mutex g_linksLock;
std::vector<std::wstring> g_openedLinks;
INT_PTR RecordLink(LPCWSTR url)
{
    std::lock_guard<std::mutex> guard(g_linksLock);
    g_openedLinks.push_back(url ? url : L"");
    return 42;
}

std::vector<std::wstring> OpenedLinks(size_t atLeast)
{
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> guard(g_linksLock);
            if (g_openedLinks.size() >= atLeast)
                return g_openedLinks;
        }
        ::Sleep(10);
    }
    std::lock_guard<std::mutex> guard(g_linksLock);
    return g_openedLinks;
}

// The download page's run state as its runner has it: running with nothing to fetch, paused, or idle.
void SetDownloadRunState(CVarnixDlg& window, int state)
{
    CDownloadRunner& runner = window.m_pOsDownloadDlg->Runner();
    runner.Stop();
    if (state == COsDownloadDlg::kIdle)
        return;
    runner.ClearTasks();
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    runner.BeginDownloads(wParam, lParam);
    if (state == COsDownloadDlg::kPaused)
        runner.Pause();
}

// A fresh program state and a prepared sample machine for each test.
class MainWindowTest : public ::testing::Test {
protected:
    void PrepareMachine(const std::wstring& name, const std::wstring& serverAddresses)
    {
        std::wstring error;
        ASSERT_TRUE(machineharness::PrepareSampleMachine(name, m_machineRoot.Path(), error)) << Utf8(error);
        UseServerAddresses(serverAddresses);
        CVarnixApp& app = theApp;
        app.m_arrPeRecords.RemoveAll();   // built once per run: a new window is a new run here
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_bDeviceWatch = FALSE;
        app.m_bDebugMode = false;
        app.m_nSelectedOs = -1;
        app.m_strOrderMask = L"mf";
        app.m_strOrderFlags = L"11";
        app.m_bHideSingleTitle = FALSE;
        app.m_strUpdateVersion = app.m_strUpdateAbandon = app.m_strUpdateError = app.m_strUpdateUrl = L"";
        {
            std::lock_guard<std::mutex> guard(g_linksLock);
            g_openedLinks.clear();
        }
        SetLinkOpener(RecordLink);
    }

    std::wstring DownloadFolder() const
    {
        return m_machineRoot.Path() + L"\\data\\" + machineharness::ReadOemValues().dirName;
    }

    void RemovePlacedPe()
    {
        ::DeleteFileW((DownloadFolder() + L"\\" + machineharness::PlacedPeFileName(machineharness::ReadOemValues())).c_str());
    }

    void TearDown() override
    {
        m_host.reset();
        SetLinkOpener(nullptr);
        machineharness::ReleaseSampleMachine();
    }

    MainWindowHost& OpenWindow()
    {
        m_host.reset(new MainWindowHost);
        EXPECT_NE(nullptr, m_host->Hwnd());
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        return *m_host;
    }

    HWND Page(CDialogEx* page) { return page->m_hWnd; }

    testsupport::ScratchFolder m_machineRoot;
    std::unique_ptr<MainWindowHost> m_host;
};

struct OutcomeCase {
    const char* name;
    const wchar_t* machine;
    const wchar_t* server;   // a variant, "dead", or a path on the main server
    bool removePe;
    const wchar_t* result;   // the result text starts with it
    bool red;
    bool next, usb, backup;
    const wchar_t* network;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

std::wstring Addresses(const std::wstring& server)
{
    if (server == L"dead")
        return DeadServerAddresses();
    if (server[0] == L'/')
        return MainServerUrl(server);
    return ServerAddresses(server);
}

class OutcomeTest : public MainWindowTest, public ::testing::WithParamInterface<OutcomeCase> {};

const wchar_t kRecommend[] = L"根据您的电脑配制, 推荐您安装";
const wchar_t kPartial[] = L"离线状态,部分功能可用";
const wchar_t kConnected[] = L"网络已连接";
const wchar_t kNoNetwork[] = L"获取信息失败,请检查网络连接";

TEST_P(OutcomeTest, EndsInTheOutcomeThatTheFactsSupport)
{
    const OutcomeCase& c = GetParam();
    PrepareMachine(c.machine, Addresses(c.server));
    if (c.removePe)
        RemovePlacedPe();
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    HWND page = Page(window.m_pOsinfoDlg);

    EXPECT_TRUE(StartsWith(ControlText(page, COsinfoDlg::kResultId), c.result))
        << Utf8(ControlText(page, COsinfoDlg::kResultId));
    EXPECT_EQ(Utf8(c.network), Utf8(ControlText(page, COsinfoDlg::kValueIdBase + 9)));
    EXPECT_EQ(Utf8(L"系统环境检测完毕!"), Utf8(ControlText(page, COsinfoDlg::kStatusId)));
    EXPECT_EQ(c.next, ::IsWindowEnabled(::GetDlgItem(page, COsinfoDlg::kNextId)) != FALSE);
    EXPECT_EQ(c.usb, window.m_btnModeUsb.IsWindowEnabled() != FALSE);
    EXPECT_EQ(c.backup, window.m_btnModeBackup.IsWindowEnabled() != FALSE);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(page, COsinfoDlg::kResultId)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(page, COsinfoDlg::kRecheckId)));
    // The facts of the sample machine.
    EXPECT_EQ(Utf8(L"当前系统盘符:M:,分区编号:0:1"), Utf8(ControlText(page, COsinfoDlg::kValueIdBase + 1)));
    EXPECT_NE(std::wstring::npos, ControlText(page, COsinfoDlg::kValueIdBase + 2).find(L"BIOS启动 (MBR分区)"));
    EXPECT_EQ(Utf8(L"1:ATASIM HDD 120G"), Utf8(ControlText(page, COsinfoDlg::kValueIdBase + 7)));
    if (StartsWith(c.result, kRecommend) || StartsWith(c.result, kPartial)) {
        EXPECT_EQ(Utf8(DownloadFolder().substr(DownloadFolder().rfind(L"\\data\\") + 6)),
                  Utf8(ControlText(page, COsinfoDlg::kValueIdBase + 8).substr(3)));
        EXPECT_TRUE(theApp.m_bDeviceWatch);
    }
    if (std::string(c.name).find("shot") == 0)
        EXPECT_TRUE(host.SaveScreenshot(std::wstring(L"mainwin_outcome_") +
                                        std::wstring(c.name + 5, c.name + std::strlen(c.name)) + L".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"shot_online", L"mbr-bios", L"main", false, kRecommend, false, true, true, true, kConnected},
        OutcomeCase{"shot_offline_partial", L"mbr-bios", L"dead", false, kPartial, true, false, true, true, kNoNetwork},
        OutcomeCase{"shot_unusable", L"mbr-bios", L"dead", true, L"发生错误,无法使用些软件", true, false, false, false,
                    kNoNetwork},
        OutcomeCase{"shot_usb_only", L"mbr-full-data", L"main", false, L"离线状态,仅U盘模式可用", true, true, true,
                    false, kConnected},
        OutcomeCase{"server_404", L"mbr-bios", L"/varnix/missing.ini", false, kPartial, true, false, true, true,
                    kNoNetwork},
        OutcomeCase{"server_garbage", L"mbr-bios", L"/extra/garbage.ini", false, kPartial, true, false, true, true,
                    kNoNetwork},
        OutcomeCase{"server_html_page", L"mbr-bios", L"/extra/page.html", false, kPartial, true, false, true, true,
                    kNoNetwork},
        OutcomeCase{"server_500", L"mbr-bios", L"/status/500", false, kPartial, true, false, true, true, kNoNetwork},
        // A file that looks like the configuration but lacks the marker on its first line.
        OutcomeCase{"no_marker", L"mbr-bios", L"/varnix/server-nomarker.ini", false, kPartial, true, false, true, true,
                    kNoNetwork},
        OutcomeCase{"encrypted_under_another_password", L"mbr-bios", L"/varnix/server-wrongkey.ini", false, kPartial,
                    true, false, true, true, kNoNetwork},
        // The verified PE lies on the full data drive, not in the folder chosen on the system drive.
        OutcomeCase{"full_data_drive_without_server", L"mbr-full-data", L"dead", false, L"发生错误,无法使用些软件", true,
                    false, false, false, kNoNetwork}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A real click in the middle of the button, through the X server.
void ClickButton(HWND button)
{
    const POINT centre = mouse::CentreOf(button);
    ASSERT_TRUE(mouse::MoveTo(centre.x, centre.y));
    ASSERT_TRUE(mouse::Click());
    ::Sleep(50);
}

TEST_F(MainWindowTest, WalksTheWizardForwardAndBackAndKeepsItsStepAcrossModes)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    EXPECT_EQ(Page(window.m_pOsinfoDlg), VisiblePage(host.Hwnd()));
    EXPECT_TRUE(host.SaveScreenshot(L"mainwin_page_1_check.png"));

    ClickButton(window.m_pOsinfoDlg->m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));
    EXPECT_TRUE(StartsWith(ControlText(Page(window.m_pBackupDlg), CbackupDlg::kFolderLinkId), L"备份路径:N:\\"));
    EXPECT_TRUE(host.SaveScreenshot(L"mainwin_page_2_folders.png"));

    ClickButton(window.m_pBackupDlg->m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pOsSelectDlg), VisiblePage(host.Hwnd()));
    EXPECT_TRUE(host.SaveScreenshot(L"mainwin_page_3_os_choice.png"));

    // Next on the OS choice stores the first image and starts the download preparation.
    ClickButton(window.m_pOsSelectDlg->m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pOsDownloadDlg), VisiblePage(host.Hwnd()));
    EXPECT_EQ(0, theApp.m_nSelectedOs);
    EXPECT_EQ(1, theApp.m_nOsListTab);
    host.Run([&] { EXPECT_NE(nullptr, window.m_pOsDownloadDlg->m_hPrepareThread); });
    EXPECT_TRUE(StartsWith(ControlText(Page(window.m_pOsDownloadDlg), 10152), L"N:\\"));

    // Back from the download page, then from the OS choice and the folder page.
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 0);
    EXPECT_EQ(Page(window.m_pOsSelectDlg), VisiblePage(host.Hwnd()));
    ClickButton(window.m_pOsSelectDlg->m_btnBack.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));

    // USB mode and back: the wizard step shown before comes back.
    ClickButton(window.m_btnModeUsb.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pUsbMaker), VisiblePage(host.Hwnd()));
    EXPECT_EQ(static_cast<UINT>(kModeUsb), window.GetCurrentMode());
    ClickButton(window.m_btnModeInstall.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));
    ClickButton(window.m_pBackupDlg->m_btnBack.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pOsinfoDlg), VisiblePage(host.Hwnd()));

    ClickButton(window.m_btnModeBackup.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pGhostDlg), VisiblePage(host.Hwnd()));
}

TEST_F(MainWindowTest, WizardMessagesOutsideTheStepsDoNothing)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    const struct {
        WPARAM page;
        LPARAM next;
    } ignored[] = {{IDD_OSINFO_PAGE, 0}, {IDD_REBOOT_PAGE, 1}, {IDD_USBMAKER_PAGE, 1}, {999, 0}};
    for (const auto& step : ignored) {
        EXPECT_EQ(0, ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, step.page, step.next));
        EXPECT_EQ(Page(window.m_pOsinfoDlg), VisiblePage(host.Hwnd())) << step.page << "/" << step.next;
    }
    // Next from the last step stays on it.
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 1);
    EXPECT_EQ(Page(window.m_pRebootDlg), VisiblePage(host.Hwnd()));
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_REBOOT_PAGE, 1);
    EXPECT_EQ(Page(window.m_pRebootDlg), VisiblePage(host.Hwnd()));
}

struct BusyCase {
    const char* name;
    UINT busyMode;
    const wchar_t* notice;
};

TEST_F(MainWindowTest, ABusyModeIsNotLeftAndSaysWhy)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    const BusyCase cases[] = {
        {"install", kModeInstall, L"系统下载中,请等待完成"},
        {"usb", kModeUsb, L"U盘制作中,请等待完成"},
        {"backup", kModeBackup, L"备份还原任务进行中,请等待完成"},
    };
    for (const BusyCase& c : cases) {
        CxSkinButton* buttons[] = {&window.m_btnModeInstall, &window.m_btnModeUsb, &window.m_btnModeBackup};
        CxSkinButton& busyButton = *buttons[c.busyMode - kModeInstall];
        CxSkinButton& other = *buttons[c.busyMode == kModeUsb ? 2 : 1];
        ClickButton(busyButton.m_hWnd);
        host.Settle();
        ASSERT_EQ(c.busyMode, window.GetCurrentMode()) << c.name;
        CDialogEx* busyPage = window.GetCurrentPage();
        host.Run([&] {
            SetDownloadRunState(window, c.busyMode == kModeInstall ? COsDownloadDlg::kDownloading : COsDownloadDlg::kIdle);
            window.m_pUsbMaker->m_bPageBusy = c.busyMode == kModeUsb;
            window.m_pGhostDlg->m_bBusy = c.busyMode == kModeBackup;
        });
        {
            ScriptedMessageBoxAnswers answers;
            ClickButton(other.m_hWnd);
            host.Settle();
            const auto requests = answers.Requests();
            ASSERT_EQ(1u, requests.size()) << c.name;
            EXPECT_EQ(Utf8(c.notice), Utf8(requests[0].text.GetString()));
            EXPECT_EQ(0x40u, requests[0].type);
            EXPECT_TRUE(requests[0].autoClose);
            EXPECT_EQ(3, requests[0].seconds);
        }
        EXPECT_EQ(c.busyMode, window.GetCurrentMode()) << c.name;
        EXPECT_EQ(busyPage, window.GetCurrentPage()) << c.name;
        EXPECT_EQ(BST_CHECKED, busyButton.SendMessage(BM_GETCHECK)) << c.name;
        EXPECT_EQ(BST_UNCHECKED, other.SendMessage(BM_GETCHECK)) << c.name;
        host.Run([&] {
            SetDownloadRunState(window, COsDownloadDlg::kIdle);
            window.m_pUsbMaker->m_bPageBusy = FALSE;
            window.m_pGhostDlg->m_bBusy = 0;
        });
    }
    // A paused download is not busy.
    ClickButton(window.m_btnModeInstall.m_hWnd);
    host.Settle();
    host.Run([&] { SetDownloadRunState(window, COsDownloadDlg::kPaused); });
    ScriptedMessageBoxAnswers answers;
    ClickButton(window.m_btnModeUsb.m_hWnd);
    host.Settle();
    EXPECT_EQ(static_cast<UINT>(kModeUsb), window.GetCurrentMode());
    EXPECT_TRUE(answers.Requests().empty());
}

struct CloseCase {
    const char* name;
    UINT mode;
    bool busy;
    const wchar_t* question;
};

class CloseQuestionTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_P(CloseQuestionTest, NoKeepsTheProgramAndYesEndsIt)
{
    const CloseCase& c = GetParam();
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    if (c.mode != kModeInstall) {
        ClickButton((c.mode == kModeUsb ? window.m_btnModeUsb : window.m_btnModeBackup).m_hWnd);
        host.Settle();
    }
    auto setBusy = [&] {
        if (!c.busy)
            return;
        if (c.mode == kModeInstall)
            SetDownloadRunState(window, COsDownloadDlg::kDownloading);
        if (c.mode == kModeUsb)
            window.m_pUsbMaker->m_bPageBusy = TRUE;
        if (c.mode == kModeBackup)
            window.m_pGhostDlg->m_bBusy = 1;
    };
    host.Run(setBusy);
    {
        ScriptedMessageBoxAnswers answers({IDNO});
        ClickButton(window.m_btnClose.m_hWnd);
        host.Settle();
        ASSERT_EQ(1u, answers.Requests().size());
        EXPECT_EQ(Utf8(c.question), Utf8(answers.Requests()[0].text.GetString()));
        EXPECT_EQ(0x24u, answers.Requests()[0].type);
        EXPECT_FALSE(answers.Requests()[0].autoClose);
    }
    EXPECT_FALSE(host.Ended());
    EXPECT_EQ(c.mode, window.GetCurrentMode());
    if (c.mode == kModeInstall && c.busy) {
        host.Run([&] { EXPECT_EQ(COsDownloadDlg::kDownloading, window.m_pOsDownloadDlg->GetRunState()); });
    }

    ScriptedMessageBoxAnswers answers({IDYES});
    ClickButton(window.m_btnClose.m_hWnd);
    INT_PTR result = 0;
    ASSERT_TRUE(host.WaitForEnd(20000, &result));
    EXPECT_EQ(IDCANCEL, result);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, CloseQuestionTest,
    ::testing::Values(CloseCase{"idle", kModeInstall, false, L"程序正在运行中,确定要退出程序吗?"},
                      CloseCase{"downloading", kModeInstall, true, L"确定要取消系统重装任务退出程序吗?"},
                      CloseCase{"making_a_stick", kModeUsb, true, L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?"},
                      CloseCase{"usb_idle", kModeUsb, false, L"程序正在运行中,确定要退出程序吗?"},
                      CloseCase{"backing_up", kModeBackup, true, L"备份还原任务正在进行中,确定要退出程序吗?"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, EscAndEnterEndNeitherAPageNorTheWindow)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    ScriptedMessageBoxAnswers answers;
    const HWND targets[] = {host.Hwnd(), Page(window.m_pOsinfoDlg), window.m_pOsinfoDlg->m_btnNext.m_hWnd,
                            window.m_btnModeInstall.m_hWnd};
    for (HWND target : targets) {
        for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
            ::PostMessageW(target, WM_KEYDOWN, key, 0);
            ::PostMessageW(target, WM_KEYUP, key, 0);
            host.Settle();
        }
    }
    // And on the next page, whose Next button has the focus.
    ClickButton(window.m_pOsinfoDlg->m_btnNext.m_hWnd);
    host.Settle();
    ::PostMessageW(window.m_pBackupDlg->m_btnNext.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    host.Settle();
    EXPECT_FALSE(host.Ended());
    EXPECT_TRUE(::IsWindowVisible(host.Hwnd()));
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));
    EXPECT_TRUE(answers.Requests().empty());
}

TEST_F(MainWindowTest, TheDebugSwitchHidesInTheHeader)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    ScriptedMessageBoxAnswers answers;
    ::SendMessageW(host.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(200, 300));   // outside
    ::SendMessageW(host.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(849, 50));    // just outside
    EXPECT_FALSE(theApp.m_bDebugMode);
    ::SendMessageW(host.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(860, 50));
    EXPECT_TRUE(theApp.m_bDebugMode);
    ::SendMessageW(host.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(909, 99));
    EXPECT_FALSE(theApp.m_bDebugMode);
    const auto requests = answers.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(Utf8(L"已开启调试模式"), Utf8(requests[0].text.GetString()));
    EXPECT_EQ(Utf8(L"已关闭调试模式"), Utf8(requests[1].text.GetString()));
    EXPECT_EQ(0x40u, requests[0].type);
    EXPECT_FALSE(requests[0].autoClose);
}

TEST_F(MainWindowTest, ASecondStartRestoresTheMinimisedWindow)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    ClickButton(window.m_btnMinimize.m_hWnd);
    host.Settle();
    ASSERT_TRUE(::IsIconic(host.Hwnd()));
    // What a second instance sends to every top-level window.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(host.Hwnd(), g_uInstanceMessage, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 10000,
                                      &answer));
    EXPECT_EQ(g_uInstanceMessage, answer);
    EXPECT_FALSE(::IsIconic(host.Hwnd()));
    EXPECT_TRUE(::IsWindowVisible(host.Hwnd()));
}

TEST_F(MainWindowTest, TheHelpAndHomeButtonsOpenTheirLinks)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    ClickButton(window.m_btnHelp.m_hWnd);
    ClickButton(window.m_btnHome.m_hWnd);
    host.Settle();
    const auto links = OpenedLinks(2);
    ASSERT_EQ(2u, links.size());
    // The server configuration's "vip" section replaces the OEM links.
    EXPECT_EQ("http://127.0.0.1/varnix/faq.html", Utf8(links[0]));
    EXPECT_EQ("http://127.0.0.1/varnix/", Utf8(links[1]));
    EXPECT_FALSE(window.m_btnModeManual.IsWindowVisible());
}

TEST_F(MainWindowTest, UsbChangesRefreshTheListOnlyOnceTheCheckHasTurnedTheWatchOn)
{
    PrepareMachine(L"mbr-bios", DeadServerAddresses());
    RemovePlacedPe();   // the unusable outcome never turns the watch on
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    DEV_BROADCAST_HDR volume = {sizeof(volume), DBT_DEVTYP_VOLUME, 0};
    DEV_BROADCAST_HDR port = {sizeof(port), DBT_DEVTYP_PORT, 0};
    EXPECT_FALSE(theApp.m_bDeviceWatch);
    EXPECT_EQ(FALSE, ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)));
    EXPECT_EQ(0, window.m_pUsbMaker->m_nUsbListRefreshes.load());

    ::SendMessageW(host.Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
    EXPECT_EQ(1, window.m_pUsbMaker->m_nUsbListRefreshes.load());
    EXPECT_EQ(TRUE, ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)));
    EXPECT_EQ(TRUE,
              ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume)));
    EXPECT_EQ(TRUE, ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port)));
    EXPECT_EQ(TRUE, ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0));
    EXPECT_EQ(3, window.m_pUsbMaker->m_nUsbListRefreshes.load());
}

TEST_F(MainWindowTest, TheRebootMessageClosesWithTheRestartRequested)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    ::SendMessageW(host.Hwnd(), WM_REBOOT_AND_CLOSE, 0, 0);
    ASSERT_TRUE(host.WaitForEnd(20000));
    EXPECT_TRUE(theApp.m_bRebootOnExit);
    theApp.m_bRebootOnExit = FALSE;   // the test program must not ask for a restart at its end
}

TEST_F(MainWindowTest, ANewerVersionShowsItsNoticeLink)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"newer"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    host.Settle();
    HWND link = ::GetDlgItem(Page(window.m_pOsinfoDlg), COsinfoDlg::kNewVersionId);
    EXPECT_TRUE(::IsWindowVisible(link));
    EXPECT_EQ(Utf8(L"发现新版本"), Utf8(ControlText(Page(window.m_pOsinfoDlg), COsinfoDlg::kNewVersionId)));
    host.Run([&] { EXPECT_EQ("http://127.0.0.1:9/varnix/new", Utf8(window.m_pOsinfoDlg->m_linkNewVersion.GetURL().GetString())); });
    EXPECT_FALSE(host.Ended());
    EXPECT_TRUE(host.SaveScreenshot(L"mainwin_outcome_new_version.png"));
}

class AbandonTest : public MainWindowTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(AbandonTest, AnAbandonedOrFaultyVersionEndsTheProgram)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(GetParam()));
    ScriptedMessageBoxAnswers answers;
    m_host.reset(new MainWindowHost);
    INT_PTR result = 0;
    ASSERT_TRUE(m_host->WaitForEnd(60000, &result));
    EXPECT_EQ(IDCANCEL, result);
    const auto requests = answers.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(Utf8(L"此版本已废弃,点击确定退出程序并下载新版本!"), Utf8(requests[0].text.GetString()));
    EXPECT_EQ(0x20u, requests[0].type);
    EXPECT_TRUE(requests[0].autoClose);
    EXPECT_EQ(10, requests[0].seconds);
    EXPECT_EQ(1u, OpenedLinks(1).size());
}

INSTANTIATE_TEST_SUITE_P(Versions, AbandonTest, ::testing::Values(L"abandon", L"faulty"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return Utf8(info.param);
                         });

TEST_F(MainWindowTest, SelectAllTicksTheFolderBoxesAndTheFinalStepReadsThem)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CbackupDlg& page = *host.Window().m_pBackupDlg;
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    auto states = [&] {
        std::vector<LRESULT> answer;
        for (WPARAM folder = 0; folder < 4; ++folder)
            answer.push_back(::SendMessageW(host.Hwnd(), WM_QUERY_BACKUP_CHOICE, folder, 0));
        return answer;
    };
    EXPECT_EQ((std::vector<LRESULT>{0, 0, 0, 0}), states());
    ClickButton(page.m_chkSelectAll.m_hWnd);
    host.Settle();
    EXPECT_EQ((std::vector<LRESULT>{1, 1, 1, 0}), states());
    ClickButton(page.m_chkDocuments.m_hWnd);   // one box off: select-all stays ticked
    host.Settle();
    EXPECT_EQ((std::vector<LRESULT>{1, 0, 1, 0}), states());
    EXPECT_EQ(BST_CHECKED, page.m_chkSelectAll.SendMessage(BM_GETCHECK));
    ClickButton(page.m_chkSelectAll.m_hWnd);
    host.Settle();
    EXPECT_EQ((std::vector<LRESULT>{0, 0, 0, 0}), states());
}

struct TabCase {
    const char* name;
    const wchar_t* mask;
    const wchar_t* flags;
    BOOL hideSingle;
    bool msdnShown, diyShown;
    int msdnX, diyX;
    int tab;   // the list shown and the tab Next stores
};

class OsTabTest : public MainWindowTest, public ::testing::WithParamInterface<TabCase> {};

void PrintTo(const TabCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_P(OsTabTest, TabsFollowTheOrderSettings)
{
    const TabCase& c = GetParam();
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    COsSelectDlg& page = *host.Window().m_pOsSelectDlg;
    host.Run([&] {
        theApp.m_strOrderMask = c.mask;
        theApp.m_strOrderFlags = c.flags;
        theApp.m_bHideSingleTitle = c.hideSingle;
        page.FillOsLists();
    });
    // The page itself is hidden here: what counts is each control's own visibility.
    auto shown = [](CWnd& control) { return (control.GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_EQ(c.msdnShown, shown(page.m_btnMsdnTab));
    EXPECT_EQ(c.diyShown, shown(page.m_btnDiyTab));
    auto left = [&](CWnd& button) {
        RECT rect;
        button.GetWindowRect(&rect);
        ::MapWindowPoints(nullptr, page.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect.left;
    };
    if (c.msdnShown)
        EXPECT_EQ(c.msdnX, left(page.m_btnMsdnTab));
    if (c.diyShown)
        EXPECT_EQ(c.diyX, left(page.m_btnDiyTab));
    EXPECT_EQ(c.tab == 1, shown(page.m_listMsdn));
    EXPECT_EQ(c.tab == 2, shown(page.m_listDiy));
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
    if (std::string(c.name) == "optimised_first")
        EXPECT_TRUE(host.SaveScreenshot(L"mainwin_page_3_os_choice_optimised.png"));
    ClickButton(page.m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(c.tab, theApp.m_nOsListTab);
    const int firstImage = c.tab == 2 ? theApp.m_nMsdnImageCount : 0;
    EXPECT_EQ(firstImage, theApp.m_nSelectedOs);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, OsTabTest,
    ::testing::Values(TabCase{"msdn_first", L"mf", L"11", FALSE, true, true, 380, 540, 1},
                      TabCase{"optimised_first", L"fm", L"11", FALSE, true, true, 540, 380, 2},
                      TabCase{"only_msdn", L"mf", L"10", FALSE, true, false, 380, 0, 1},
                      TabCase{"single_title_hidden", L"mf", L"10", TRUE, false, false, 0, 0, 1},
                      TabCase{"only_optimised", L"mf", L"01", FALSE, false, true, 0, 380, 2}),
    [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, NextStoresTheTabShownAndItsListsChoice)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    COsSelectDlg& page = *host.Window().m_pOsSelectDlg;
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
    // A choice in the optimised list, then back to the MSDN tab: the MSDN list's choice counts.
    ClickButton(page.m_btnDiyTab.m_hWnd);
    host.Settle();
    EXPECT_TRUE(page.m_listDiy.IsWindowVisible());
    host.Run([&] { page.m_listDiy.m_nSelectedId = theApp.m_nMsdnImageCount + 1; });
    ClickButton(page.m_btnMsdnTab.m_hWnd);
    host.Settle();
    EXPECT_TRUE(page.m_listMsdn.IsWindowVisible());
    EXPECT_FALSE(page.m_listDiy.IsWindowVisible());
    ClickButton(page.m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(1, theApp.m_nOsListTab);
    EXPECT_EQ(0, theApp.m_nSelectedOs);
}

// Catalogues that a careless server could send: the program stays online with what it got, the
// OS choice shows it without crashing or hanging, and no index that names no image of the
// chosen list goes on to the download page.
struct CatalogCase {
    const char* name;
    const wchar_t* server;
    int msdnImages, diyImages;   // images listed under each tab
    int msdnHeaders;             // category headers of the first list
    bool nextMoves;              // Next on the first tab goes on to the download page
};

void PrintTo(const CatalogCase& c, std::ostream* out)
{
    *out << c.name;
}

class CatalogFaultTest : public MainWindowTest, public ::testing::WithParamInterface<CatalogCase> {};

int ImageRows(const CMyOsCatListbox& list)
{
    int rows = 0;
    for (INT_PTR i = 0; i < list.m_arrAllItems.GetSize(); ++i)
        rows += list.m_arrAllItems[i]->nKind == OSCATLIST_KIND_IMAGE;
    return rows;
}

// The list's scroll position and its largest one.
std::pair<int, int> ScrollState(HWND list)
{
    SCROLLINFO info = {sizeof(info), SIF_ALL};
    ::GetScrollInfo(list, SB_VERT, &info);
    return {info.nPos, info.nMax - static_cast<int>(info.nPage) + 1};
}

// The list turns no further than its top, as a user's wheel would.
void WheelToTop(HWND list)
{
    for (int notch = 0; notch < 2000 && ScrollState(list).first > 0; ++notch)
        ::SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(500, 300));
}

// The window answers within a few seconds: a list that stalls its thread fails here.
bool Responds(HWND window)
{
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
}

TEST_P(CatalogFaultTest, TheOsChoiceShowsWhatCameAndNeverPassesOnANonImage)
{
    const CatalogCase& c = GetParam();
    PrepareMachine(L"mbr-bios", ServerAddresses(c.server));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    EXPECT_TRUE(StartsWith(ControlText(Page(window.m_pOsinfoDlg), COsinfoDlg::kResultId), kRecommend));
    COsSelectDlg& page = *window.m_pOsSelectDlg;
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
    ASSERT_EQ(Page(&page), VisiblePage(host.Hwnd()));
    host.Run([&] {
        EXPECT_EQ(c.msdnImages, ImageRows(page.m_listMsdn));
        EXPECT_EQ(c.diyImages, ImageRows(page.m_listDiy));
        EXPECT_EQ(c.msdnHeaders, page.m_listMsdn.m_nHeaderCount);
    });

    // Every header of the first list opened by a click on it, last first, so that the headers
    // above keep their places at the top; then the list scrolled to its end by the wheel.
    HWND list = page.m_listMsdn.m_hWnd;
    for (int header = c.msdnHeaders - 1; header >= 0; --header) {
        WheelToTop(list);
        host.Run([&] { ::UpdateWindow(list); });   // rows are hit where they were painted
        const LPARAM point = MAKELPARAM(100, OSCATLIST_HEADER_HEIGHT * header + 10);
        ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
        ::SendMessageW(list, WM_LBUTTONUP, 0, point);
    }
    host.Run([&] { EXPECT_EQ(c.msdnHeaders + c.msdnImages, page.m_listMsdn.m_nVisibleCount); });
    for (int notch = 0; notch < 2000 && ScrollState(list).first < ScrollState(list).second; ++notch)
        ::SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(500, 300));
    EXPECT_EQ(ScrollState(list).second, ScrollState(list).first);
    host.Run([&] { ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); });
    EXPECT_TRUE(Responds(host.Hwnd()));
    EXPECT_TRUE(host.SaveScreenshot(std::wstring(L"mainwin_catalog_") + std::wstring(c.name, c.name + strlen(c.name)) +
                                    L".png"));

    WheelToTop(list);
    ClickButton(page.m_btnNext.m_hWnd);
    host.Settle();
    if (c.nextMoves) {
        EXPECT_EQ(Page(window.m_pOsDownloadDlg), VisiblePage(host.Hwnd()));
        EXPECT_GE(theApp.m_nSelectedOs, 0);
        EXPECT_LT(theApp.m_nSelectedOs, theApp.m_nMsdnImageCount);
    } else {
        EXPECT_EQ(Page(&page), VisiblePage(host.Hwnd()));
        EXPECT_EQ(-1, theApp.m_nSelectedOs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, CatalogFaultTest,
    ::testing::Values(CatalogCase{"empty", L"empty", 0, 0, 0, false},
                      CatalogCase{"category_without_images", L"hollow", 2, 4, 3, true},
                      CatalogCase{"odd_sizes", L"oddsizes", 3, 4, 3, true},
                      // The first list's preselection would name the optimised list's first image.
                      CatalogCase{"only_optimised", L"optimisedonly", 0, 4, 0, false},
                      CatalogCase{"500_images", L"many", 254, 253, 3, true}),
    [](const ::testing::TestParamInfo<CatalogCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ARecheckThatEmptiedTheCatalogueSendsNoStaleChoiceToTheDownload)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    COsSelectDlg& page = *window.m_pOsSelectDlg;
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
    host.Run([&] { page.m_listMsdn.m_nSelectedId = 2; });
    ClickButton(page.m_btnNext.m_hWnd);
    host.Settle();
    ASSERT_EQ(2, theApp.m_nSelectedOs);

    // Back to the check, which now finds a server without images.
    for (UINT from : {IDD_OSDOWNLOAD_PAGE, IDD_OSSELECT_PAGE, IDD_BACKUP_PAGE})
        ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, from, 0);
    ASSERT_EQ(Page(window.m_pOsinfoDlg), VisiblePage(host.Hwnd()));
    UseServerAddresses(ServerAddresses(L"empty"));
    ClickButton(window.m_pOsinfoDlg->m_btnRecheck.m_hWnd);
    ASSERT_TRUE(host.WaitForCheck());
    ASSERT_EQ(0, theApp.m_arrOsImages.GetSize());
    ClickButton(window.m_pOsinfoDlg->m_btnNext.m_hWnd);
    host.Settle();
    ClickButton(window.m_pBackupDlg->m_btnNext.m_hWnd);
    host.Settle();
    ASSERT_EQ(Page(&page), VisiblePage(host.Hwnd()));
    ClickButton(page.m_btnNext.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(&page), VisiblePage(host.Hwnd()));
}

TEST_F(MainWindowTest, APageAskedForBeforeTheFirstPaintIsThereAtOnce)
{
    // The pages other than the system check are made once it shows; a step asked for sooner
    // makes them on the spot.
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    m_host.reset(new MainWindowHost);
    MainWindowHost& host = *m_host;
    CVarnixDlg& window = host.Window();
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));
    CDialogEx* pages[] = {window.m_pBackupDlg, window.m_pOsSelectDlg, window.m_pOsDownloadDlg, window.m_pRebootDlg,
                          window.m_pUsbMaker, window.m_pGhostDlg, window.m_pManualDlg};
    for (CDialogEx* page : pages) {
        ASSERT_TRUE(::IsWindow(Page(page)));
        RECT rect;
        ::GetWindowRect(Page(page), &rect);
        ::MapWindowPoints(nullptr, host.Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(0, rect.left);
        EXPECT_EQ(120, rect.top);
        EXPECT_EQ(920, rect.right);
        EXPECT_EQ(580, rect.bottom);
    }
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 0);   // where the check's end shows
    EXPECT_TRUE(host.WaitForCheck());
}
}  // namespace
