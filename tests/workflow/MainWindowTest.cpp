// The main window with its pages, as a user meets it: the system check runs by itself on the
// sample machine against the sample servers and ends in one of its four outcomes; the wizard,
// the mode buttons, the close questions, the keys, the debug switch, the single-instance
// message, the version check and the device watch are driven by messages and real clicks.
// What each page shows is compared with one table of what it must say, per page.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "controls/MessageBoxAnswers.h"
#include "disk/SimulatedStorage.h"
#include "resources/resource.h"
#include "tests/controls/MouseInput.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SystemFactRows.h"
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
#include "usbmaker/UsbMaker.h"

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

// ---- What the pages must say ----

// A message box as the user must see it.
struct Box {
    const wchar_t* text;
    UINT type;
    bool autoClose;
    int seconds;
};

void ExpectBox(const Box& expected, const MessageBoxRequest& shown, const std::string& what = "")
{
    EXPECT_EQ(Utf8(expected.text), Utf8(shown.text.GetString())) << what;
    EXPECT_EQ(expected.type, shown.type) << what << ": type of \"" << Utf8(expected.text) << "\"";
    EXPECT_EQ(expected.autoClose, shown.autoClose != FALSE) << what << ": auto-close of \"" << Utf8(expected.text) << "\"";
    EXPECT_EQ(expected.seconds, shown.seconds) << what << ": seconds of \"" << Utf8(expected.text) << "\"";
}

// A control's window text (the skins carry the visible lettering of the buttons).
struct Caption {
    int id;
    const wchar_t* text;
};

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGrey = RGB(0x80, 0x80, 0x80);
const COLORREF kDarkGrey = RGB(0x33, 0x33, 0x33);
const COLORREF kLinkBlue = RGB(0, 0, 238);

// The main window.
struct MainWindowTexts {
    Box busyInstall{L"系统下载中,请等待完成", MB_ICONINFORMATION, true, 3};
    Box busyUsb{L"U盘制作中,请等待完成", MB_ICONINFORMATION, true, 3};
    Box busyBackup{L"备份还原任务进行中,请等待完成", MB_ICONINFORMATION, true, 3};
    Box closeIdle{L"程序正在运行中,确定要退出程序吗?", MB_YESNO | MB_ICONQUESTION, false, 0};
    Box closeDownloading{L"确定要取消系统重装任务退出程序吗?", MB_YESNO | MB_ICONQUESTION, false, 0};
    Box closeMaking{L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?", MB_YESNO | MB_ICONQUESTION, false, 0};
    Box closeBackingUp{L"备份还原任务正在进行中,确定要退出程序吗?", MB_YESNO | MB_ICONQUESTION, false, 0};
    Box abandoned{L"此版本已废弃,点击确定退出程序并下载新版本!", MB_ICONQUESTION, true, 10};
    Box debugOn{L"已开启调试模式", MB_ICONINFORMATION, false, 0};
    Box debugOff{L"已关闭调试模式", MB_ICONINFORMATION, false, 0};
    Caption captions[9] = {{10102, L"最小化"},   {10101, L"关闭"},     {10103, L"帮助"},
                           {10104, L"一键装机"}, {10105, L"U盘启动"},  {10106, L"备份还原"},
                           {10107, L"使用教程"}, {10108, L"官方网站"}, {10100, L""}};
    const wchar_t* downloadFolderTip = L"点击打开下载目录";
};
const MainWindowTexts kMainWindow;

// The system check page.
struct SystemCheckTexts {
    const wchar_t* labels[10] = {L"当前系统:", L"系统盘符:", L"分区形式:", L"主板型号:", L"CPU 型号:",
                                 L"电脑内存:", L"显卡型号:", L"硬盘型号:", L"下载目录:", L"网络状态:"};
    const wchar_t* checking = L"信息检测中...";
    const wchar_t* checked = L"系统环境检测完毕!";
    const wchar_t* diagnosing = L"发生错误,异常模式诊断中...";
    const wchar_t* recommend = L"根据您的电脑配制, 推荐您安装";
    const wchar_t* partial = L"离线状态,部分功能可用";
    const wchar_t* usbOnly = L"离线状态,仅U盘模式可用";
    const wchar_t* unusable = L"发生错误,无法使用些软件";
    const wchar_t* connected = L"网络已连接";
    const wchar_t* noNetwork = L"获取信息失败,请检查网络连接";
    const wchar_t* partitionUnknown = L"当前系统盘符:M:,分区编号未知";
    const wchar_t* bios = L"BIOS启动 (MBR分区)";
    const wchar_t* efi = L"EFI启动 (GPT分区)";
    const wchar_t* bootUnknown = L"未知启动模式";
    const wchar_t* videoUnknown = L"未知型号";
    const wchar_t* downloadFolderTip = L"点击打开下载目录";
    const wchar_t* newVersion = L"发现新版本";
    const wchar_t* newVersionTip = L"点击下载新版本";
    Caption captions[2] = {{COsinfoDlg::kRecheckId, L"检测"}, {COsinfoDlg::kNextId, L"下一步"}};
};
const SystemCheckTexts kSystemCheck;

// The user-folder page.
struct FolderPageTexts {
    const wchar_t* title = L"备份资料";
    RECT titleRect = {233, 20, 353, 45};
    const wchar_t* linkPrefix = L"备份路径:";
    const wchar_t* backupFolder = L"\\用户文件备份目录";
    const wchar_t* linkTip = L"点击打开备份目录";
    Caption captions[3] = {{CbackupDlg::kNextId, L"下一步"}, {CbackupDlg::kBackId, L"上一步"},
                           {CbackupDlg::kSelectAllId, L"全选"}};
};
const FolderPageTexts kFolderPage;

// The OS choice page.
struct OsChoiceTexts {
    const wchar_t* title = L"请选择系统";
    RECT titleRect = {240, 5, 360, 30};
    Caption captions[4] = {{COsSelectDlg::kMsdnTabId, L"msdn原版系统"}, {COsSelectDlg::kDiyTabId, L"优化封装版"},
                           {COsSelectDlg::kNextId, L"下一步"}, {COsSelectDlg::kBackId, L"上一步"}};
};
const OsChoiceTexts kOsChoice;

// ---- Reading what the window shows ----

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

// Private messages written as the page and the main window know them: "+4(2,1) +7 ...". The
// arguments are written where they say something (wizard steps, folder boxes, mode buttons).
std::string Notation(const std::vector<ReceivedMessage>& messages, bool (*keep)(UINT))
{
    std::string text;
    for (const ReceivedMessage& m : messages) {
        if (!keep(m.message))
            continue;
        text += (text.empty() ? "+" : " +") + std::to_string(m.message - WM_USER);
        if (m.message == WM_WIZARD_STEP || m.message == WM_QUERY_BACKUP_CHOICE || m.message == WM_ENABLE_MODE_BUTTON)
            text += "(" + std::to_string(m.wParam) + "," + std::to_string(m.lParam) + ")";
    }
    return text;
}

// The version check and the shortcuts are posted, so they may come after later sent messages.
bool IsSentByTheCheck(UINT message)
{
    return message != WM_CREATE_SHORTCUTS && message != WM_CHECK_VERSION;
}

bool IsShortcuts(UINT message)
{
    return message == WM_CREATE_SHORTCUTS;
}

bool IsAny(UINT)
{
    return true;
}

// The pixels of the picture inside a rectangle (of the page placed at 0, 120 in the window).
std::vector<COLORREF> PagePixels(const ScreenPicture& picture, const RECT& pageRect)
{
    std::vector<COLORREF> pixels;
    for (int y = pageRect.top; y < pageRect.bottom; ++y) {
        for (int x = pageRect.left; x < pageRect.right; ++x)
            pixels.push_back(picture.At(x, y + 120));
    }
    return pixels;
}

// A page title as it must be painted: the text in "微软雅黑" of height 18, RGB(33, 33, 33),
// centred vertically in its rectangle on the white page.
std::vector<COLORREF> PaintedTitle(const wchar_t* text, const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    RECT area = {0, 0, width, height};
    ::FillRect(memory, &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    LOGFONTW logFont = {};
    logFont.lfHeight = -18;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpyW(logFont.lfFaceName, L"微软雅黑");
    HFONT font = ::CreateFontIndirectW(&logFont);
    HGDIOBJ oldFont = ::SelectObject(memory, font);
    ::SetTextColor(memory, RGB(33, 33, 33));
    ::SetBkMode(memory, TRANSPARENT);
    ::DrawTextW(memory, text, -1, &area, DT_SINGLELINE | DT_VCENTER);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(::GetPixel(memory, x, y));
    }
    ::SelectObject(memory, oldFont);
    ::DeleteObject(font);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

void ExpectCaptions(HWND parent, const Caption* captions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Utf8(captions[i].text), Utf8(ControlText(parent, captions[i].id))) << "control " << captions[i].id;
}

template <size_t N>
void ExpectCaptions(HWND parent, const Caption (&captions)[N])
{
    ExpectCaptions(parent, captions, N);
}

// The download page's run state as its runner has it: running with nothing to fetch, paused, or idle.
// The main window's USB page, which it knows only by its interface.
CUsbMaker& UsbPage(CVarnixDlg& window)
{
    return static_cast<CUsbMaker&>(*window.m_pUsbMaker);
}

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

// The sample machine of mbr-bios.ini whose disk lists no partition at all.
const wchar_t kMachineWithoutPartitions[] =
    L"[machine]\nwindows=M:\\WINDOWS\n"
    L"[disk 0]\nvendor=ATA\nproduct=SIM HDD 120G\nbus=sata\nsizeMB=122880\nstyle=MBR\nsignature=0x5EED0001\n";

// A fresh program state and a prepared sample machine for each test.
class MainWindowTest : public ::testing::Test {
protected:
    void PrepareMachine(const std::wstring& name, const std::wstring& serverAddresses)
    {
        std::wstring error;
        ASSERT_TRUE(machineharness::PrepareSampleMachine(name, m_machineRoot.Path(), error)) << Utf8(error);
        m_machine = name;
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

    // The prepared machine as the program will see it: its disk without partitions, and its
    // drive letters gone, so that not even the system drive can take the download folder.
    void RemovePartitions()
    {
        SimulatedStorage().UnlinkMachineLetters();
        std::wstring error;
        ASSERT_TRUE(SimulatedStorage().LoadText(kMachineWithoutPartitions, &error)) << Utf8(error);
        m_bPartitionsRemoved = true;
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
        if (m_bPartitionsRemoved)   // the letters to unlink are the described machine's
            SimulatedStorage().LoadFile(machineharness::MachineDescriptionPath(m_machine).c_str());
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
    std::wstring m_machine;
    bool m_bPartitionsRemoved = false;
};

// ---- The system check ----

// What the machine's rows must show: the facts of the simulated machine, and what WMI under
// this Wine answers for the rows that come from it.
struct MachineFacts {
    const wchar_t* diskRow;
    const wchar_t* bootMode;   // appended to the machine kind
    const wchar_t* models;
    const wchar_t* downloadDrive;   // the download folder's drive, or null for the program's folder
};

const MachineFacts kMbrBios = {L"当前系统盘符:M:,分区编号:0:1", L"BIOS启动 (MBR分区)", L"1:ATASIM HDD 120G", L"N:"};
const MachineFacts kMbrFullData = {L"当前系统盘符:M:,分区编号:0:1", L"BIOS启动 (MBR分区)", L"1:ATASIM HDD 120G", L"M:"};
const MachineFacts kGptUefi = {L"当前系统盘符:P:,分区编号:0:3", L"EFI启动 (GPT分区)", L"1:NVMeSIM SSD 256G", L"Q:"};
const MachineFacts kMbrNoRoom = {L"当前系统盘符:M:,分区编号:0:1", L"BIOS启动 (MBR分区)", L"1:ATASIM HDD 120G", L"M:"};
// No partition: the disk is listed after an empty system-disk entry.
const MachineFacts kNoPartitions = {L"当前系统盘符:M:,分区编号未知", L"未知启动模式", L"|1:ATASIM HDD 120G", nullptr};

struct OutcomeCase {
    const char* name;
    const wchar_t* machine;
    const wchar_t* server;   // a variant, "dead", or a path on the main server
    bool removePe;
    bool removePartitions;
    const MachineFacts* facts;
    std::wstring result;
    bool resultRed;
    bool next, usb, backup;
    bool online;             // the network row says so
    const char* messages;    // what the check sends the main window, in order
    bool shortcuts;          // it has the shortcuts made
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

const std::wstring kOnlineResult = std::wstring(kSystemCheck.recommend) + L"WIN10 64位";
const char kOnlineMessages[] = "+4(2,0) +4(3,0) +4(2,1) +4(3,1) +7 +8 +9 +10";
const char kPartialMessages[] = "+4(2,0) +4(3,0) +4(2,1) +7 +9 +4(3,1) +10";
const char kUsbOnlyMessages[] = "+4(2,0) +4(3,0) +4(2,1) +7 +4(2,2)";

class OutcomeTest : public MainWindowTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, EndsInTheOutcomeThatTheFactsSupport)
{
    const OutcomeCase& c = GetParam();
    PrepareMachine(c.machine, Addresses(c.server));
    if (c.removePe)
        RemovePlacedPe();
    if (c.removePartitions)
        RemovePartitions();
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    HWND page = Page(window.m_pOsinfoDlg);
    host.Settle();
    const std::vector<ReceivedMessage> messages = host.TakeMessages();

    // The outcome: its text and colour, the buttons it leaves usable.
    EXPECT_EQ(Utf8(c.result), Utf8(ControlText(page, COsinfoDlg::kResultId)));
    EXPECT_EQ(c.resultRed ? kRed : kDarkGrey, host.TextColour(::GetDlgItem(page, COsinfoDlg::kResultId)));
    EXPECT_EQ(Utf8(kSystemCheck.checked), Utf8(ControlText(page, COsinfoDlg::kStatusId)));
    EXPECT_EQ(kDarkGrey, host.TextColour(::GetDlgItem(page, COsinfoDlg::kStatusId)));
    EXPECT_EQ(c.next, ::IsWindowEnabled(::GetDlgItem(page, COsinfoDlg::kNextId)) != FALSE);
    EXPECT_EQ(c.usb, window.m_btnModeUsb.IsWindowEnabled() != FALSE);
    EXPECT_EQ(c.backup, window.m_btnModeBackup.IsWindowEnabled() != FALSE);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(page, COsinfoDlg::kResultId)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(page, COsinfoDlg::kRecheckId)));
    EXPECT_EQ(100, ::SendMessageW(::GetDlgItem(page, COsinfoDlg::kProgressId), PBM_GETPOS, 0, 0));
    ExpectCaptions(page, kSystemCheck.captions);

    // What the check asked of the main window, and what the page showed meanwhile.
    EXPECT_EQ(c.messages, Notation(messages, IsSentByTheCheck));
    EXPECT_EQ(c.shortcuts ? "+5" : "", Notation(messages, IsShortcuts));
    // While the check runs its status says so; an offline diagnosis says so before its outcome.
    std::vector<ReceivedMessage> sent;
    for (const ReceivedMessage& m : messages) {
        if (IsSentByTheCheck(m.message))
            sent.push_back(m);
    }
    if (sent.size() > 2) {
        EXPECT_EQ(Utf8(kSystemCheck.checking), Utf8(sent[2].checkStatus));
    }
    if (c.result != kOnlineResult && c.usb) {
        ASSERT_GT(sent.size(), 2u);
        EXPECT_EQ(Utf8(kSystemCheck.diagnosing), Utf8(sent[2].checkResult));
        EXPECT_TRUE(sent[2].checkResultShown);
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(WM_CHECK_VERSION, messages.back().message);

    // The rows: labels, and the machine's facts as the machine and Wine give them.
    for (int row = 0; row < COsinfoDlg::kRowCount; ++row) {
        EXPECT_EQ(Utf8(kSystemCheck.labels[row]), Utf8(ControlText(page, COsinfoDlg::kLabelIdBase + row)));
        EXPECT_EQ(kGrey, host.TextColour(::GetDlgItem(page, COsinfoDlg::kLabelIdBase + row))) << "label " << row;
    }
    auto value = [&](int row) { return Utf8(ControlText(page, COsinfoDlg::kValueIdBase + row)); };
    auto colour = [&](int row) { return host.TextColour(::GetDlgItem(page, COsinfoDlg::kValueIdBase + row)); };
    const testsupport::SystemFactRows facts = testsupport::AskSystemFactRows();
    EXPECT_EQ(Utf8(facts.osCaption), value(0));
    EXPECT_EQ(Utf8(c.facts->diskRow), value(1));
    EXPECT_EQ(Utf8(facts.machineKind + c.facts->bootMode), value(2));
    EXPECT_EQ(Utf8(facts.board), value(3));
    EXPECT_EQ(Utf8(facts.processor), value(4));
    EXPECT_EQ(Utf8(facts.memory), value(5));
    EXPECT_EQ(Utf8(facts.video), value(6));
    EXPECT_EQ(Utf8(c.facts->models), value(7));
    const bool noPartitions = c.removePartitions;
    for (int row : {0, 3, 4, 5, 6, 7})
        EXPECT_EQ(kGrey, colour(row)) << "row " << row;
    EXPECT_EQ(noPartitions ? kRed : kGrey, colour(1));
    EXPECT_EQ(noPartitions ? kRed : kGrey, colour(2));

    // The download folder: a link to it, red when no disk had room and the program's own
    // folder stands in.
    std::wstring folder = TestFolder();
    folder.pop_back();
    if (c.facts->downloadDrive)
        folder = std::wstring(c.facts->downloadDrive) + L"\\" + machineharness::ReadOemValues().dirName;
    EXPECT_EQ(Utf8(folder), value(COsinfoDlg::kDownloadDirRow));
    EXPECT_EQ(c.facts->downloadDrive ? kLinkBlue : kRed, colour(COsinfoDlg::kDownloadDirRow));
    host.Run([&] {
        const CHyperLink& link = *static_cast<CHyperLink*>(window.m_pOsinfoDlg->m_valueRows[COsinfoDlg::kDownloadDirRow].control);
        EXPECT_EQ(Utf8(folder), Utf8(link.GetURL().GetString()));
        EXPECT_EQ(CHyperLink::kOpenFolder, link.GetOpenMode());
        EXPECT_EQ(Utf8(kSystemCheck.downloadFolderTip), Utf8(link.GetToolTipText().GetString()));
    });

    EXPECT_EQ(Utf8(c.online ? kSystemCheck.connected : kSystemCheck.noNetwork), value(9));
    EXPECT_EQ(c.online ? kGrey : kRed, colour(9));
    if (c.online || StartsWith(c.result, kSystemCheck.partial)) {
        EXPECT_TRUE(theApp.m_bDeviceWatch);
    }

    // The colour of the outcome as the screen shows it.
    const ScreenPicture shot = host.Capture(std::string(c.name).find("shot") == 0
                                                ? std::wstring(L"mainwin_outcome_") +
                                                      std::wstring(c.name + 5, c.name + std::strlen(c.name)) + L".png"
                                                : L"");
    size_t redInk = 0;
    for (COLORREF pixel : PagePixels(shot, {240, 150, 590, 170}))
        redInk += GetRValue(pixel) > 160 && GetGValue(pixel) < 90 && GetBValue(pixel) < 90;
    EXPECT_EQ(c.resultRed, redInk > 0) << redInk << " red pixels in the outcome";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"shot_online", L"mbr-bios", L"main", false, false, &kMbrBios, kOnlineResult, false, true, true, true,
                    true, kOnlineMessages, true},
        OutcomeCase{"online_uefi", L"gpt-uefi", L"main", false, false, &kGptUefi, kOnlineResult, false, true, true, true,
                    true, kOnlineMessages, true},
        OutcomeCase{"shot_offline_partial", L"mbr-bios", L"dead", false, false, &kMbrBios, kSystemCheck.partial, true,
                    false, true, true, false, kPartialMessages, true},
        OutcomeCase{"shot_unusable", L"mbr-bios", L"dead", true, false, &kMbrBios, kSystemCheck.unusable, true, false,
                    false, false, false, "+4(2,0) +4(3,0) +10", true},
        OutcomeCase{"shot_usb_only", L"mbr-full-data", L"main", false, false, &kMbrFullData, kSystemCheck.usbOnly, true,
                    true, true, false, true, kUsbOnlyMessages, false},
        OutcomeCase{"no_disk_with_room", L"mbr-no-room", L"main", false, false, &kMbrNoRoom, kSystemCheck.usbOnly, true,
                    true, true, false, true, kUsbOnlyMessages, false},
        OutcomeCase{"no_partitions_nor_system_drive", L"mbr-bios", L"main", false, true, &kNoPartitions, kSystemCheck.usbOnly, true, true,
                    true, false, true, kUsbOnlyMessages, false},
        OutcomeCase{"server_404", L"mbr-bios", L"/varnix/missing.ini", false, false, &kMbrBios, kSystemCheck.partial,
                    true, false, true, true, false, kPartialMessages, true},
        OutcomeCase{"server_garbage", L"mbr-bios", L"/extra/garbage.ini", false, false, &kMbrBios,
                    kSystemCheck.partial, true, false, true, true, false, kPartialMessages, true},
        OutcomeCase{"server_html_page", L"mbr-bios", L"/extra/page.html", false, false, &kMbrBios,
                    kSystemCheck.partial, true, false, true, true, false, kPartialMessages, true},
        OutcomeCase{"server_500", L"mbr-bios", L"/status/500", false, false, &kMbrBios, kSystemCheck.partial, true,
                    false, true, true, false, kPartialMessages, true},
        // A file that looks like the configuration but lacks the marker on its first line.
        OutcomeCase{"no_marker", L"mbr-bios", L"/varnix/server-nomarker.ini", false, false, &kMbrBios,
                    kSystemCheck.partial, true, false, true, true, false, kPartialMessages, true},
        OutcomeCase{"encrypted_under_another_password", L"mbr-bios", L"/varnix/server-wrongkey.ini", false, false,
                    &kMbrBios, kSystemCheck.partial, true, false, true, true, false, kPartialMessages, true},
        // The verified PE lies on the full data drive, not in the folder chosen on the system drive.
        OutcomeCase{"full_data_drive_without_server", L"mbr-full-data", L"dead", false, false, &kMbrFullData,
                    kSystemCheck.unusable, true, false, false, false, false, "+4(2,0) +4(3,0)", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A real click in the middle of the button, through the X server.
void ClickButton(HWND button)
{
    const POINT centre = mouse::CentreOf(button);
    ASSERT_TRUE(mouse::MoveTo(centre.x, centre.y));
    ASSERT_TRUE(mouse::Click());
    ::Sleep(50);
}

// Where a Next or Back led, and what the page asked of the main window on the way.
struct StepSeen {
    HWND page;
    std::string messages;
};

StepSeen ClickAndSee(MainWindowHost& host, CWnd& button)
{
    host.TakeMessages();
    ClickButton(button.m_hWnd);
    host.Settle();
    return {VisiblePage(host.Hwnd()), Notation(host.TakeMessages(), IsAny)};
}

// The page title painted where it belongs, as the screen shows it.
void ExpectPaintedTitle(const ScreenPicture& picture, const wchar_t* title, const RECT& rect)
{
    ASSERT_FALSE(picture.pixels.empty());
    const std::vector<COLORREF> shown = PagePixels(picture, rect);
    const std::vector<COLORREF> expected = PaintedTitle(title, rect);
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != expected[i];
    EXPECT_EQ(0u, differing) << "pixels of the title \"" << Utf8(title) << "\" that differ from it";
}

// The wizard's step bar as the screen shows it: "#" for a step reached (its point green), "-"
// for one to come (grey).
std::string StepsReached(const ScreenPicture& picture)
{
    std::string steps;
    for (int step = 1; step <= 5; ++step) {
        const COLORREF point = PagePixels(picture, {34, 84 + 70 * (step - 1), 35, 85 + 70 * (step - 1)})[0];
        steps += GetGValue(point) > GetRValue(point) + 50 ? '#' : GetGValue(point) == GetRValue(point) ? '-' : '?';
    }
    return steps;
}

TEST_F(MainWindowTest, WalksTheWizardForwardAndBackAndKeepsItsStepAcrossModes)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    EXPECT_EQ(Page(window.m_pOsinfoDlg), VisiblePage(host.Hwnd()));
    EXPECT_EQ("#----", StepsReached(host.Capture(L"mainwin_page_1_check.png")));

    StepSeen seen = ClickAndSee(host, window.m_pOsinfoDlg->m_btnNext);
    EXPECT_EQ(Page(window.m_pBackupDlg), seen.page);
    EXPECT_EQ("+2(130,1)", seen.messages);

    // The user-folder page: its link names the backup folder and opens it in the file manager.
    HWND folders = Page(window.m_pBackupDlg);
    const std::wstring backupFolder =
        L"N:\\" + machineharness::ReadOemValues().dirName + kFolderPage.backupFolder;
    EXPECT_EQ(Utf8(kFolderPage.linkPrefix + backupFolder), Utf8(ControlText(folders, CbackupDlg::kFolderLinkId)));
    host.Run([&] {
        const CHyperLink& link = window.m_pBackupDlg->m_linkBackupDir;
        EXPECT_EQ(Utf8(backupFolder), Utf8(link.GetURL().GetString()));
        EXPECT_EQ(CHyperLink::kOpenFolder, link.GetOpenMode());
        EXPECT_EQ(Utf8(kFolderPage.linkTip), Utf8(link.GetToolTipText().GetString()));
    });
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(backupFolder.c_str())) << "the backup folder was not made";
    ExpectCaptions(folders, kFolderPage.captions);
    ScreenPicture shot = host.Capture(L"mainwin_page_2_folders.png");
    ExpectPaintedTitle(shot, kFolderPage.title, kFolderPage.titleRect);
    EXPECT_EQ("##---", StepsReached(shot));

    seen = ClickAndSee(host, window.m_pBackupDlg->m_btnNext);
    EXPECT_EQ(Page(window.m_pOsSelectDlg), seen.page);
    EXPECT_EQ("+2(134,1)", seen.messages);
    ExpectCaptions(Page(window.m_pOsSelectDlg), kOsChoice.captions);
    shot = host.Capture(L"mainwin_page_3_os_choice.png");
    ExpectPaintedTitle(shot, kOsChoice.title, kOsChoice.titleRect);
    EXPECT_EQ("###--", StepsReached(shot));
    // The first list names the sample catalogue's first category and image as the server wrote them.
    host.Run([&] {
        const CMyOsCatListbox& list = window.m_pOsSelectDlg->m_listMsdn;
        ASSERT_GT(list.m_arrAllItems.GetSize(), list.m_nHeaderCount);
        EXPECT_EQ(Utf8(L"Windows 10 64位 原版"), Utf8(list.m_arrAllItems[0]->Category()->title.GetString()));
        EXPECT_EQ(Utf8(L"Windows 10 专业版 64位"),
                  Utf8(list.m_arrAllItems[list.m_nHeaderCount]->Image()->title.GetString()));
    });

    // Next on the OS choice stores the first image and starts the download preparation.
    seen = ClickAndSee(host, window.m_pOsSelectDlg->m_btnNext);
    EXPECT_EQ(Page(window.m_pOsDownloadDlg), seen.page);
    EXPECT_EQ("+2(135,1) +11", seen.messages);
    EXPECT_EQ(0, theApp.m_nSelectedOs);
    EXPECT_EQ(1, theApp.m_nOsListTab);
    host.Run([&] { EXPECT_NE(nullptr, window.m_pOsDownloadDlg->m_hPrepareThread); });
    // The main window set the download page's folder link when the check chose the folder.
    const std::wstring downloadFolder = L"N:\\" + machineharness::ReadOemValues().dirName;
    EXPECT_EQ(Utf8(downloadFolder), Utf8(ControlText(Page(window.m_pOsDownloadDlg), 10152)));
    host.Run([&] {
        const CHyperLink& link = window.m_pOsDownloadDlg->m_linkDownloadDir;
        EXPECT_EQ(Utf8(downloadFolder), Utf8(link.GetURL().GetString()));
        EXPECT_EQ(CHyperLink::kOpenFolder, link.GetOpenMode());
        EXPECT_EQ(Utf8(kMainWindow.downloadFolderTip), Utf8(link.GetToolTipText().GetString()));
    });

    // Back from the download page, then from the OS choice and the folder page.
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 0);
    EXPECT_EQ(Page(window.m_pOsSelectDlg), VisiblePage(host.Hwnd()));
    seen = ClickAndSee(host, window.m_pOsSelectDlg->m_btnBack);
    EXPECT_EQ(Page(window.m_pBackupDlg), seen.page);
    EXPECT_EQ("+2(135,0)", seen.messages);

    // USB mode and back: the wizard step shown before comes back.
    ClickButton(window.m_btnModeUsb.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pUsbMaker), VisiblePage(host.Hwnd()));
    EXPECT_EQ(static_cast<UINT>(kModeUsb), window.GetCurrentMode());
    ClickButton(window.m_btnModeInstall.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pBackupDlg), VisiblePage(host.Hwnd()));
    seen = ClickAndSee(host, window.m_pBackupDlg->m_btnBack);
    EXPECT_EQ(Page(window.m_pOsinfoDlg), seen.page);
    EXPECT_EQ("+2(134,0)", seen.messages);

    ClickButton(window.m_btnModeBackup.m_hWnd);
    host.Settle();
    EXPECT_EQ(Page(window.m_pGhostDlg), VisiblePage(host.Hwnd()));
}

TEST_F(MainWindowTest, NextInTheUsbOnlyOutcomeStaysAndOffersTheUsbMode)
{
    PrepareMachine(L"mbr-full-data", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    ASSERT_EQ(Utf8(kSystemCheck.usbOnly), Utf8(ControlText(Page(window.m_pOsinfoDlg), COsinfoDlg::kResultId)));
    ::SendMessageW(host.Hwnd(), WM_ENABLE_MODE_BUTTON, 2, 0);
    ASSERT_FALSE(window.m_btnModeUsb.IsWindowEnabled());

    const StepSeen seen = ClickAndSee(host, window.m_pOsinfoDlg->m_btnNext);
    EXPECT_EQ(Page(window.m_pOsinfoDlg), seen.page);
    EXPECT_EQ("+4(2,2)", seen.messages);
    EXPECT_TRUE(window.m_btnModeUsb.IsWindowEnabled());
    EXPECT_FALSE(window.m_btnModeBackup.IsWindowEnabled());
    EXPECT_EQ(static_cast<UINT>(kModeInstall), window.GetCurrentMode());
}

TEST_F(MainWindowTest, ARecheckOnlineAfterAnOfflineOneKeepsItsRedAndItsFolder)
{
    PrepareMachine(L"mbr-bios", DeadServerAddresses());
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    HWND page = Page(window.m_pOsinfoDlg);
    HWND network = ::GetDlgItem(page, COsinfoDlg::kValueIdBase + 9);
    ASSERT_EQ(Utf8(kSystemCheck.partial), Utf8(ControlText(page, COsinfoDlg::kResultId)));
    ASSERT_EQ(kRed, host.TextColour(network));

    UseServerAddresses(ServerAddresses(L"main"));
    host.TakeMessages();
    ClickButton(window.m_pOsinfoDlg->m_btnRecheck.m_hWnd);
    ASSERT_TRUE(host.WaitForCheck());
    host.Settle();
    EXPECT_EQ(Utf8(kOnlineResult), Utf8(ControlText(page, COsinfoDlg::kResultId)));
    EXPECT_EQ(Utf8(kSystemCheck.connected), Utf8(ControlText(page, COsinfoDlg::kValueIdBase + 9)));
    // A control coloured red by one check stays red for the rest of the run.
    EXPECT_EQ(kRed, host.TextColour(::GetDlgItem(page, COsinfoDlg::kResultId)));
    EXPECT_EQ(kRed, host.TextColour(network));
    // The same download folder again: no new shortcuts, folder links or log file.
    const std::vector<ReceivedMessage> messages = host.TakeMessages();
    EXPECT_EQ("+4(2,0) +4(3,0) +4(2,1) +4(3,1) +7 +8 +9", Notation(messages, IsSentByTheCheck));
    EXPECT_EQ("", Notation(messages, IsShortcuts));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, COsinfoDlg::kNextId)));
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
    const Box& notice;
};

TEST_F(MainWindowTest, ABusyModeIsNotLeftAndSaysWhy)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(L"main"));
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    const BusyCase cases[] = {
        {"install", kModeInstall, kMainWindow.busyInstall},
        {"usb", kModeUsb, kMainWindow.busyUsb},
        {"backup", kModeBackup, kMainWindow.busyBackup},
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
            UsbPage(window).m_bPageBusy = c.busyMode == kModeUsb;
            window.m_pGhostDlg->m_bBusy = c.busyMode == kModeBackup;
        });
        {
            ScriptedMessageBoxAnswers answers;
            ClickButton(other.m_hWnd);
            host.Settle();
            const auto requests = answers.Requests();
            ASSERT_EQ(1u, requests.size()) << c.name;
            ExpectBox(c.notice, requests[0], c.name);
        }
        EXPECT_EQ(c.busyMode, window.GetCurrentMode()) << c.name;
        EXPECT_EQ(busyPage, window.GetCurrentPage()) << c.name;
        EXPECT_EQ(BST_CHECKED, busyButton.SendMessage(BM_GETCHECK)) << c.name;
        EXPECT_EQ(BST_UNCHECKED, other.SendMessage(BM_GETCHECK)) << c.name;
        host.Run([&] {
            SetDownloadRunState(window, COsDownloadDlg::kIdle);
            UsbPage(window).m_bPageBusy = FALSE;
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
    const Box& question;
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
            UsbPage(window).m_bPageBusy = TRUE;
        if (c.mode == kModeBackup)
            window.m_pGhostDlg->m_bBusy = 1;
    };
    host.Run(setBusy);
    {
        ScriptedMessageBoxAnswers answers({IDNO});
        ClickButton(window.m_btnClose.m_hWnd);
        host.Settle();
        ASSERT_EQ(1u, answers.Requests().size());
        ExpectBox(c.question, answers.Requests()[0], c.name);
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
    ::testing::Values(CloseCase{"idle", kModeInstall, false, kMainWindow.closeIdle},
                      CloseCase{"downloading", kModeInstall, true, kMainWindow.closeDownloading},
                      CloseCase{"making_a_stick", kModeUsb, true, kMainWindow.closeMaking},
                      CloseCase{"usb_idle", kModeUsb, false, kMainWindow.closeIdle},
                      CloseCase{"backing_up", kModeBackup, true, kMainWindow.closeBackingUp},
                      CloseCase{"backup_idle", kModeBackup, false, kMainWindow.closeIdle}),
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
    ExpectBox(kMainWindow.debugOn, requests[0]);
    ExpectBox(kMainWindow.debugOff, requests[1]);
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
    ExpectCaptions(host.Hwnd(), kMainWindow.captions);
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
    PrepareMachine(L"usb-stick", DeadServerAddresses());
    RemovePlacedPe();   // the unusable outcome never turns the watch on
    MainWindowHost& host = OpenWindow();
    CVarnixDlg& window = host.Window();
    CUsbMaker& page = UsbPage(window);
    DEV_BROADCAST_HDR volume = {sizeof(volume), DBT_DEVTYP_VOLUME, 0};
    DEV_BROADCAST_HDR port = {sizeof(port), DBT_DEVTYP_PORT, 0};
    // A refresh lists the stick again and selects its row: the selection is cleared before each
    // message, so that a selected row afterwards tells that the message refreshed the list.
    auto refreshedBy = [&](WPARAM event, DEV_BROADCAST_HDR* data, LRESULT expected) {
        int selected = -2;
        host.Run([&] { page.m_lstUsb.SetCurSel(-1); });
        EXPECT_EQ(expected, ::SendMessageW(host.Hwnd(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data)));
        host.Run([&] { selected = page.m_lstUsb.GetCurSel(); });
        return selected == 0;
    };
    EXPECT_FALSE(theApp.m_bDeviceWatch);
    EXPECT_FALSE(refreshedBy(DBT_DEVICEARRIVAL, &volume, FALSE));
    int listed = -1;
    host.Run([&] { listed = page.m_lstUsb.GetCount(); });
    EXPECT_EQ(0, listed);   // nothing listed before the watch is on

    ::SendMessageW(host.Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
    host.Run([&] { listed = page.m_lstUsb.GetCount(); });
    EXPECT_EQ(1, listed);
    EXPECT_TRUE(refreshedBy(DBT_DEVICEARRIVAL, &volume, TRUE));
    EXPECT_TRUE(refreshedBy(DBT_DEVICEREMOVECOMPLETE, &volume, TRUE));
    EXPECT_FALSE(refreshedBy(DBT_DEVICEARRIVAL, &port, TRUE));
    EXPECT_FALSE(refreshedBy(DBT_DEVNODES_CHANGED, nullptr, TRUE));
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
    EXPECT_EQ(Utf8(kSystemCheck.newVersion), Utf8(ControlText(Page(window.m_pOsinfoDlg), COsinfoDlg::kNewVersionId)));
    host.Run([&] {
        const CHyperLink& notice = window.m_pOsinfoDlg->m_linkNewVersion;
        EXPECT_EQ("http://127.0.0.1:9/varnix/new", Utf8(notice.GetURL().GetString()));
        EXPECT_EQ(CHyperLink::kOpenWebAddress, notice.GetOpenMode());
        EXPECT_EQ(Utf8(kSystemCheck.newVersionTip), Utf8(notice.GetToolTipText().GetString()));
    });
    EXPECT_FALSE(host.Ended());
    // The notice shows in the link colour under the steps.
    const ScreenPicture shot = host.Capture(L"mainwin_outcome_new_version.png");
    size_t linkInk = 0;
    for (COLORREF pixel : PagePixels(shot, {410, 435, 510, 455}))
        linkInk += pixel == kLinkBlue;
    EXPECT_GT(linkInk, 0u);
}

// A server variant and the address of the new version that it names.
struct AbandonCase {
    const wchar_t* server;
    const char* newVersionLink;
};

class AbandonTest : public MainWindowTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(AbandonTest, AnAbandonedOrFaultyVersionEndsTheProgram)
{
    PrepareMachine(L"mbr-bios", ServerAddresses(GetParam().server));
    ScriptedMessageBoxAnswers answers;
    m_host.reset(new MainWindowHost);
    INT_PTR result = 0;
    ASSERT_TRUE(m_host->WaitForEnd(60000, &result));
    EXPECT_EQ(IDCANCEL, result);
    const auto requests = answers.Requests();
    ASSERT_EQ(1u, requests.size());
    ExpectBox(kMainWindow.abandoned, requests[0]);
    const auto links = OpenedLinks(1);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(GetParam().newVersionLink, Utf8(links[0]));
}

INSTANTIATE_TEST_SUITE_P(Versions, AbandonTest,
                         ::testing::Values(AbandonCase{L"abandon", "http://127.0.0.1:9/varnix/abandoned"},
                                           AbandonCase{L"faulty", "http://127.0.0.1:9/varnix/fixed"}),
                         [](const ::testing::TestParamInfo<AbandonCase>& info) {
                             return Utf8(info.param.server);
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
    if (c.msdnShown) {
        EXPECT_EQ(c.msdnX, left(page.m_btnMsdnTab));
    }
    if (c.diyShown) {
        EXPECT_EQ(c.diyX, left(page.m_btnDiyTab));
    }
    EXPECT_EQ(c.tab == 1, shown(page.m_listMsdn));
    EXPECT_EQ(c.tab == 2, shown(page.m_listDiy));
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
    ::SendMessageW(host.Hwnd(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
    if (std::string(c.name) == "optimised_first") {
        ExpectPaintedTitle(host.Capture(L"mainwin_page_3_os_choice_optimised.png"), kOsChoice.title, kOsChoice.titleRect);
    }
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
    EXPECT_TRUE(StartsWith(ControlText(Page(window.m_pOsinfoDlg), COsinfoDlg::kResultId), kSystemCheck.recommend));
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
