// The USB maker page in the program's main window, on the simulated machines with USB disks: its
// faces, its list as sticks come and go, every button with its question, refusal and message,
// and the jobs it starts, which return to the selection (or, for the emulator test, keep it).
// Buttons are pressed with the real pointer; message boxes are answered by a script that keeps
// what each box would have shown.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <condition_variable>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "app/VarnixApp.h"
#include "controls/MenuXP.h"
#include "controls/MessageBoxAnswers.h"
#include "disk/SimulatedStorage.h"
#include "tests/controls/MenuWindow.h"
#include "tests/controls/MouseInput.h"
#include "tests/controls/WindowPicture.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/StatusRecorder.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "usbmaker/Chotkey.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/PrivateMessages.h"

using namespace workflowtest;
using testtext::Utf8;

namespace {

const int kPageTop = 120;   // the main window's header lies above its pages

// What a box of the page must show.
struct Box {
    const wchar_t* text;
    UINT type;
    BOOL autoClose;
    int seconds;
};
const Box kMakeQuestion = {L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?", 0x34, FALSE, 10};
const Box kProgramOnStick = {L"提醒,请把我移出U盘再运行,不然会造成启动U盘制作失败!", 0x30, FALSE, 10};
const Box kUpgradeQuestion = {L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?", 0x34, FALSE, 10};
const Box kChooseSystem = {L"请选择需要下载的系统", 0x20, TRUE, 10};
const Box kMakingFailed = {L"抱歉,启动U盘制作失败,解决方法：\r\n1：退出所有杀毒软件，重新打开软件再次制作。\r\n2：拔掉U盘, "
                           L"重新插入后再尝试制作\r\n3：假U盘, 更换U盘后重新尝试制作。",
                           0x10, TRUE, 10};
const Box kStickLost = {L"U盘识别错误,可能已被拔出,请检测后重新尝试制作", 0x10, TRUE, 10};
const Box kGuardRefusesProgramStick = {L"本软件正在选中的U盘上运行,不能对它操作,请把我移出U盘再运行", 0x10, TRUE, 10};
const Box kGuardRefusesSystemStick = {L"选中的磁盘上有正在运行的系统,不能对它操作,请选择其他U盘", 0x10, TRUE, 10};
const Box kEmulatorFailed = {L"模拟器启动失败,无法进行模拟启动测试,请稍后重试", 0x10, TRUE, 10};
const Box kBusySwitch = {L"U盘制作中,请等待完成", 0x40, TRUE, 3};
const Box kInitialised = {L"恭喜,U盘初始化成功", 0x40, TRUE, 10};
const Box kLocalPeRemoved = {L"本地PE清除成功", 0x40, FALSE, 10};
const Box kLocalPeNotInstalled = {L"抱歉,本地PE安装失败,请退出杀毒软件后重新尝试", 0x10, TRUE, 10};

void ExpectBox(const Box& expected, const MessageBoxRequest& seen, const std::string& where)
{
    EXPECT_EQ(Utf8(expected.text), Utf8(std::wstring(seen.text))) << where;
    EXPECT_EQ(expected.type, seen.type) << where;
    EXPECT_EQ(expected.autoClose, seen.autoClose) << where;
    EXPECT_EQ(expected.seconds, seen.seconds) << where;
}

void ExpectBoxes(const std::vector<Box>& expected, const std::vector<MessageBoxRequest>& seen, const std::string& where)
{
    ASSERT_EQ(expected.size(), seen.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectBox(expected[i], seen[i], where + " box " + std::to_string(i + 1));
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 10000, const char* file = __builtin_FILE(),
             int line = __builtin_LINE())
{
    return waiting::WaitFor(condition, timeoutMs, "", 20, file, line);
}

void Click(HWND control)
{
    const POINT centre = mouse::CentreOf(control);
    ASSERT_TRUE(mouse::MoveTo(centre.x, centre.y));
    ASSERT_TRUE(mouse::Click());
    ::Sleep(50);
}

bool Visible(const CWnd& control)
{
    return ::IsWindowVisible(control.m_hWnd) != FALSE;
}

bool Enabled(const CWnd& control)
{
    return ::IsWindowEnabled(control.m_hWnd) != FALSE;
}

RECT RectInPage(const CWnd& control)
{
    RECT rect;
    ::GetWindowRect(control.m_hWnd, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control.m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::wstring WindowText(const CWnd& control)
{
    wchar_t text[256] = L"";
    ::GetWindowTextW(control.m_hWnd, text, 256);
    return text;
}

class UsbMakerPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVarnixApp& app = theApp;
        m_savedExePath = app.m_strExePath;
        app.m_arrPeRecords.RemoveAll();
        app.m_arrOsImages.RemoveAll();
        app.m_nMsdnImageCount = 0;
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_bDeviceWatch = FALSE;
        app.m_bLocalPeInstalled = FALSE;
        app.m_strUsbOrderMask = L"mf";
        app.m_strUsbOrderFlags = L"11";
        app.m_bUsbHideSingleTitle = FALSE;
        UseServerAddresses(DeadServerAddresses());
    }

    void TearDown() override
    {
        m_host.reset();
        theApp.m_strExePath = m_savedExePath;
        theApp.m_arrOsImages.RemoveAll();
        machineharness::ReleaseSampleMachine();
    }

    void PrepareMachine(const wchar_t* name)
    {
        std::wstring error;
        ASSERT_TRUE(machineharness::PrepareSampleMachine(name, m_root.Path(), error)) << Utf8(error);
    }

    // The main window after its check, watching USB changes, in the USB mode.
    CUsbMaker& OpenUsbPage()
    {
        m_host.reset(new MainWindowHost);
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        // Nothing to download: the jobs go straight to their workers.
        m_host->Run([] {
            CVarnixApp& app = theApp;
            for (INT_PTR i = 0; i < app.m_arrPeRecords.GetSize(); ++i)
                app.m_arrPeRecords[i].state = 2;
            app.m_pesoft.section.Empty();
            app.m_netdrv.section.Empty();
        });
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_MODE_BUTTON, 2, 1);
        Click(m_host->Window().m_btnModeUsb.m_hWnd);
        m_host->Settle();
        CUsbMaker& page = Page();
        EXPECT_EQ(page.m_hWnd, VisiblePage(m_host->Hwnd()));
        // The routes to the making are tested here, not the making: every mode fails at once.
        page.m_makingStandIn = [] { return FALSE; };
        // The disk tools are recorded, not run; they exit with m_toolExitCode.
        page.m_toolRunner = [this](const CString& command, const CString& arguments) {
            std::lock_guard<std::mutex> lock(m_toolLock);
            m_toolCalls.push_back(std::wstring(command) + L"|" + std::wstring(arguments));
            return m_toolExitCode.load();
        };
        return page;
    }

    CUsbMaker& Page() { return static_cast<CUsbMaker&>(*m_host->Window().m_pUsbMaker); }

    // Runs on the window's thread and gives back what it found there.
    template <typename T>
    T OnWindowThread(const std::function<T()>& read)
    {
        T value{};
        m_host->Run([&] { value = read(); });
        return value;
    }

    int Rows() { return OnWindowThread<int>([&] { return Page().m_lstUsb.GetCount(); }); }
    int SelectedRow() { return OnWindowThread<int>([&] { return Page().m_lstUsb.GetCurSel(); }); }

    // Waits until the page has come back to the selection after a job.
    bool BackToSelection()
    {
        const bool back = WaitFor([&] { return Page().m_nPageState == kUsbPageSelection && !Page().m_bPageBusy; });
        m_host->Settle();
        return back;
    }

    // Presses a button, answering the boxes with the script, and waits until the page has
    // settled in the selection or OS choice; the boxes that were asked.
    std::vector<MessageBoxRequest> Press(const CWnd& button, std::vector<int> answers = {}, size_t boxes = 1)
    {
        ScriptedMessageBoxAnswers script(std::move(answers));
        Click(button.m_hWnd);
        WaitFor([&] { return script.Requests().size() >= boxes; });
        WaitFor([&] { return Page().m_nPageState != kUsbPageBusy; });
        m_host->Settle();
        return script.Requests();
    }

    // The five buttons that need a stick, and the two that work without one.
    std::vector<const CWnd*> DiskButtons()
    {
        CUsbMaker& page = Page();
        return {&page.m_btnMake, &page.m_btnInitStick, &page.m_btnConvert, &page.m_btnBootTest, &page.m_btnUpgrade};
    }

    void ExpectStickButtons(bool enabled, const std::string& where)
    {
        for (const CWnd* button : DiskButtons())
            EXPECT_EQ(enabled, Enabled(*button)) << where << ": " << Utf8(WindowText(*button));
        EXPECT_TRUE(Enabled(Page().m_btnLocalPe)) << where;
        EXPECT_TRUE(Enabled(Page().m_btnHotkey)) << where;
    }

    // Four images: the first list (two, one of them not for sticks) and the optimised (two).
    void LoadCatalogue()
    {
        CVarnixApp& app = theApp;
        struct Row {
            const wchar_t* title;
            int usbCatFlag;
        };
        const Row rows[] = {{L"Windows 10 64位 原版", 1}, {L"Windows 7 64位 原版", 0},
                            {L"Windows 10 64位 优化版", 1}, {L"Windows 7 64位 优化版", 1}};
        for (const Row& row : rows) {
            COnlinefileinfo image;
            image.title = row.title;
            image.reference = L"适合新电脑";
            image.date = L"2026-11-01";
            image.sizeText = L"4.2GB";
            image.usbCatFlag = row.usbCatFlag;
            image.state = 2;   // on the disk and verified
            app.m_arrOsImages.Add(image);
        }
        app.m_nMsdnImageCount = 2;
    }

    std::vector<int> RowIds(CMyUsbOsListbox& list)
    {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < list.m_arrAllItems.GetSize(); ++i)
            ids.push_back(list.m_arrAllItems[i]->nId);
        return ids;
    }

    // Leaves the OS choice through "仅制作U盘带": the making without system fails (stand-in).
    void LeaveOsChoice(const std::string& where)
    {
        const auto boxes = Press(Page().m_btnUsbOnly);
        ExpectBoxes({kMakingFailed}, boxes, where + ", only the stick");
        EXPECT_FALSE(Page().m_bWithSystem) << where;
        EXPECT_TRUE(BackToSelection()) << where;
    }

    std::vector<std::wstring> ToolCalls()
    {
        std::lock_guard<std::mutex> lock(m_toolLock);
        return m_toolCalls;
    }

    std::mutex m_toolLock;
    std::vector<std::wstring> m_toolCalls;
    std::atomic<int> m_toolExitCode{0};
    testsupport::ScratchFolder m_root;
    std::unique_ptr<MainWindowHost> m_host;
    CString m_savedExePath;
};

// ---- The selection face and its list ----

TEST_F(UsbMakerPageTest, WithoutAStickThePictureShowsAndOnlyLocalPeAndHotkeyWork)
{
    PrepareMachine(L"usb-none");
    CUsbMaker& page = OpenUsbPage();
    EXPECT_EQ(0, Rows());
    EXPECT_TRUE(Visible(page.m_picNoUsb));
    EXPECT_FALSE(Visible(page.m_lstUsb));
    EXPECT_FALSE(Visible(page.m_txtUsbCaption));
    EXPECT_TRUE(Visible(page.m_picPrompt));
    ExpectStickButtons(false, "no stick");

    const ScreenPicture picture = m_host->Capture(L"usb_page_no_stick.png");
    // The page's frame: blue lines left, right and bottom, the list's black outline.
    const RECT pageRect = RectInPage(page);
    EXPECT_EQ(RGB(0, 0, 255), picture.At(0, kPageTop + 100));
    EXPECT_EQ(RGB(0, 0, 255), picture.At(pageRect.right - 1, kPageTop + 100));
    EXPECT_EQ(RGB(0, 0, 255), picture.At(300, pageRect.bottom - 1));
    EXPECT_EQ(RGB(0, 0, 0), picture.At(29, kPageTop + 100));
    EXPECT_EQ(RGB(0, 0, 0), picture.At(200, kPageTop + 23));

    // The local PE needs no stick: it goes through the busy face to its job. Offline, the PE
    // image is not on this machine, and the install says that it failed.
    const auto boxes = Press(page.m_btnLocalPe);
    ExpectBoxes({kLocalPeNotInstalled}, boxes, "local PE");
    EXPECT_TRUE(BackToSelection());
    EXPECT_TRUE(page.m_bLocalPeMode);
    EXPECT_FALSE(theApp.m_bLocalPeInstalled);
    EXPECT_TRUE(Visible(page.m_picNoUsb));
    ExpectStickButtons(false, "after the local PE");

    // The hotkey help opens over the page and closes with its button.
    ::PostMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(CUsbMaker::kHotkeyId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(page.m_btnHotkey.m_hWnd));
    HWND help = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        help = ::GetLastActivePopup(m_host->Hwnd());
        return help && help != m_host->Hwnd() && ::IsWindowVisible(help);
    }));
    ASSERT_NE(nullptr, help);
    EXPECT_NE(nullptr, ::GetDlgItem(help, Chotkey::kCloseId));
    ::PostMessageW(::GetDlgItem(help, Chotkey::kCloseId), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(help); }));
}

TEST_F(UsbMakerPageTest, AStickPluggedAndPulledWhileShownChangesListPictureAndButtons)
{
    PrepareMachine(L"usb-none");
    CUsbMaker& page = OpenUsbPage();
    SimulatedMachine sample;
    std::wstring error;
    ASSERT_TRUE(LoadMachineDescription(machineharness::MachineDescriptionPath(L"usb-two-volumes").c_str(), sample, error));
    const SimulatedDisk stick = sample.disks.back();

    ASSERT_TRUE(SimulatedStorage().PlugDisk(stick, &error)) << Utf8(error);
    m_host->Settle();
    EXPECT_EQ(1, Rows());
    EXPECT_EQ(0, SelectedRow());
    EXPECT_TRUE(Visible(page.m_lstUsb));
    EXPECT_TRUE(Visible(page.m_txtUsbCaption));
    EXPECT_FALSE(Visible(page.m_picNoUsb));
    ExpectStickButtons(true, "stick plugged");
    EXPECT_EQ("E:F:", Utf8(std::wstring(OnWindowThread<CString>([&] { return page.GetSelectedUsbLetters(); }))));
    m_host->Capture(L"usb_page_stick.png");

    ASSERT_TRUE(SimulatedStorage().PullDisk(stick.number));
    m_host->Settle();
    EXPECT_EQ(0, Rows());
    EXPECT_TRUE(Visible(page.m_picNoUsb));
    EXPECT_FALSE(Visible(page.m_lstUsb));
    ExpectStickButtons(false, "stick pulled");
}

TEST_F(UsbMakerPageTest, TheHardDiskTickListsUsbHardDisksTooAndSelectsTheFirstRow)
{
    PrepareMachine(L"usb-hdd");
    CUsbMaker& page = OpenUsbPage();
    EXPECT_EQ(0, Rows());   // a USB hard disk is not listed by default
    ExpectStickButtons(false, "hard disk only");

    SimulatedMachine sample;
    std::wstring error;
    ASSERT_TRUE(LoadMachineDescription(machineharness::MachineDescriptionPath(L"usb-stick").c_str(), sample, error));
    SimulatedDisk stick = sample.disks.back();
    stick.number = 2;
    stick.partitions[0].letter = L"G:";   // the hard disk has E:
    ASSERT_TRUE(SimulatedStorage().PlugDisk(stick, &error)) << Utf8(error);
    m_host->Settle();
    EXPECT_EQ(1, Rows());

    m_host->Run([&] { page.m_lstUsb.SetCurSel(-1); });
    Click(page.m_btnShowUsbHdd.m_hWnd);
    m_host->Settle();
    EXPECT_TRUE(page.m_bShowUsbHdd);
    EXPECT_EQ(BST_CHECKED, page.m_btnShowUsbHdd.GetCheck());
    EXPECT_EQ(2, Rows());
    EXPECT_EQ(0, SelectedRow());
    ExpectStickButtons(true, "hard disks shown");
    m_host->Capture(L"usb_page_hard_disks.png");

    m_host->Run([&] { page.m_lstUsb.SetCurSel(1); });
    Click(page.m_btnShowUsbHdd.m_hWnd);
    m_host->Settle();
    EXPECT_FALSE(page.m_bShowUsbHdd);
    EXPECT_EQ(1, Rows());
    EXPECT_EQ(0, SelectedRow());
    ASSERT_TRUE(SimulatedStorage().PullDisk(2));
}

// ---- The questions of the making and the upgrade ----

TEST_F(UsbMakerPageTest, TheProgramOnTheStickIsRefusedWithAWarningForTheMakingAndByTheGuardForTheUpgrade)
{
    PrepareMachine(L"usb-program-stick");
    CUsbMaker& page = OpenUsbPage();
    ASSERT_EQ(1, Rows());
    theApp.m_strExePath = L"E:\\VarnixSim.exe";

    auto boxes = Press(page.m_btnMake, {IDYES}, 2);
    ExpectBoxes({kMakeQuestion, kProgramOnStick}, boxes, "make");
    EXPECT_EQ(kUsbPageSelection, page.m_nPageState.load());
    EXPECT_FALSE(page.m_bPageBusy);
    EXPECT_EQ("E:", Utf8(std::wstring(page.m_strSelectedLetters)));

    // A lower-case drive of the program is the same drive.
    theApp.m_strExePath = L"e:\\VarnixSim.exe";
    boxes = Press(page.m_btnMake, {IDYES}, 2);
    ExpectBoxes({kMakeQuestion, kProgramOnStick}, boxes, "make, lower case");

    // The upgrade asks nothing about the program's drive, but no disk tool ever touches the disk
    // that holds the running program: the guard refuses that stick and says why.
    boxes = Press(page.m_btnUpgrade, {IDYES}, 2);
    ExpectBoxes({kUpgradeQuestion, kGuardRefusesProgramStick}, boxes, "upgrade");
    EXPECT_TRUE(page.m_bUpgrade);
    EXPECT_TRUE(BackToSelection());

    // A refused question changes nothing.
    boxes = Press(page.m_btnUpgrade, {IDNO});
    ExpectBoxes({kUpgradeQuestion}, boxes, "upgrade refused");
    EXPECT_EQ(kUsbPageSelection, page.m_nPageState.load());
    EXPECT_FALSE(page.m_bPageBusy);
}

// A stick the guard refuses for what it holds: every job that writes to it is refused with the
// reason, not with the text of a stick that was pulled, and no disk tool runs.
struct GuardReasonCase {
    const char* name;
    const wchar_t* sample;
    std::function<void()> setUp;
    Box refusal;
};

class UsbGuardReasonTest : public UsbMakerPageTest, public ::testing::WithParamInterface<GuardReasonCase> {};

TEST_P(UsbGuardReasonTest, EachJobIsRefusedWithTheReason)
{
    const GuardReasonCase& test = GetParam();
    PrepareMachine(test.sample);
    CUsbMaker& page = OpenUsbPage();
    ASSERT_EQ(1, Rows());
    // The system check set the system's drive; it is put back for the tests that follow.
    struct KeptDrive {
        CString drive = theApp.m_strSystemDrive;
        ~KeptDrive() { theApp.m_strSystemDrive = drive; }
    } keptDrive;
    test.setUp();
    struct Job {
        const char* name;
        const CWnd& button;
        std::vector<Box> boxes;
    };
    const Job jobs[] = {
        {"upgrade", page.m_btnUpgrade, {kUpgradeQuestion, test.refusal}},
        {"initialise", page.m_btnInitStick, {test.refusal}},
        {"convert", page.m_btnConvert, {test.refusal}},
    };
    for (const Job& job : jobs) {
        const auto boxes = Press(job.button, {IDYES}, job.boxes.size());
        ExpectBoxes(job.boxes, boxes, job.name);
        EXPECT_TRUE(BackToSelection()) << job.name;
    }
    std::lock_guard<std::mutex> lock(m_toolLock);
    EXPECT_TRUE(m_toolCalls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UsbGuardReasonTest,
    ::testing::Values(GuardReasonCase{"the program runs from the stick", L"usb-program-stick",
                                      [] { theApp.m_strExePath = L"E:\\VarnixSim.exe"; }, kGuardRefusesProgramStick},
                      GuardReasonCase{"the running Windows is on the stick", L"usb-stick",
                                      [] { theApp.m_strSystemDrive = L"E:"; }, kGuardRefusesSystemStick}),
    [](const ::testing::TestParamInfo<GuardReasonCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A radio that only gets the focus back (the window activated again after a box or a click that
// came before the activation) notifies its page as a click does, but stays unchecked: the making
// mode stays the one the user sees checked.
TEST_F(UsbMakerPageTest, TheMakingModeIsTheRadioShownCheckedNotOneThatOnlyGotTheFocus)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    Click(page.m_btnModeFast.m_hWnd);
    m_host->Settle();
    ASSERT_EQ(kUsbMakeFast, page.m_nMakeMode.load());
    for (CxSkinButton* other : {&page.m_btnModeSmart, &page.m_btnModeCompatible, &page.m_btnModeIso}) {
        ::SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(other->m_hWnd), BN_CLICKED),
                       reinterpret_cast<LPARAM>(other->m_hWnd));
        EXPECT_EQ(BST_UNCHECKED, other->GetCheck());
        EXPECT_EQ(kUsbMakeFast, page.m_nMakeMode.load()) << ::GetDlgCtrlID(other->m_hWnd);
    }
    EXPECT_EQ(BST_CHECKED, page.m_btnModeFast.GetCheck());
}

// A click whose press lost the mouse capture before its release (the window deactivated and
// activated again in between, as happens on a busy machine) checks its radio, but the button does
// not notify the page: the making still runs in the mode the user sees checked. Shown by the ISO
// mode, which offers no system to put beside it.
TEST_F(UsbMakerPageTest, AClickThatLostTheCaptureBeforeItsReleaseStillMakesInTheModeShown)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    ASSERT_EQ(1, Rows());
    ASSERT_EQ(kUsbMakeSmart, page.m_nMakeMode.load());
    const HWND radio = page.m_btnModeIso.m_hWnd;
    const POINT centre = mouse::CentreOf(radio);
    ASSERT_TRUE(mouse::MoveTo(centre.x, centre.y));
    m_host->Run([radio] {
        RECT client = {};
        ::GetClientRect(radio, &client);
        const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
        ::SendMessageW(radio, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::ReleaseCapture();
        ::SendMessageW(radio, WM_LBUTTONUP, 0, middle);
    });
    m_host->Settle();
    ASSERT_EQ(BST_CHECKED, page.m_btnModeIso.GetCheck());
    ASSERT_EQ(BST_UNCHECKED, page.m_btnModeSmart.GetCheck());
    theApp.m_bConfigLoaded = TRUE;
    theApp.m_nStorageMode = 1;

    const auto boxes = Press(page.m_btnMake, {IDYES}, 2);
    ExpectBoxes({kMakeQuestion, kMakingFailed}, boxes, "ISO shown checked");
    EXPECT_EQ(kUsbMakeIso, page.m_nMakeMode.load());
    EXPECT_FALSE(page.m_bWithSystem);
    EXPECT_TRUE(BackToSelection());
}

struct MakeRoute {
    const char* name;
    UINT modeId;
    BOOL configLoaded;
    int storageMode;
    bool osChoice;   // else straight to the making without a system image
};

TEST_F(UsbMakerPageTest, TheMakingAsksForASystemOnlyWhenTheDownloadFolderCanHoldOne)
{
    const MakeRoute routes[] = {
        {"smart, online, NTFS beside the system", CUsbMaker::kModeSmartId, TRUE, 1, true},
        {"compatible, online, NTFS beside the system", CUsbMaker::kModeCompatibleId, TRUE, 2, true},
        {"fast, online, NTFS beside the system", CUsbMaker::kModeFastId, TRUE, 1, true},
        {"ISO, online, NTFS beside the system", CUsbMaker::kModeIsoId, TRUE, 1, false},
        {"smart, offline", CUsbMaker::kModeSmartId, FALSE, 1, false},
        {"smart, no download folder", CUsbMaker::kModeSmartId, TRUE, 0, false},
        {"smart, folder on the system drive", CUsbMaker::kModeSmartId, TRUE, 3, false},
    };
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    ASSERT_EQ(1, Rows());
    const int expectedModes[] = {kUsbMakeSmart, kUsbMakeCompatible, kUsbMakeFast, kUsbMakeIso};
    for (const MakeRoute& route : routes) {
        CxSkinButton* radios[] = {&page.m_btnModeSmart, &page.m_btnModeCompatible, &page.m_btnModeFast,
                                  &page.m_btnModeIso};
        Click(radios[route.modeId - CUsbMaker::kModeSmartId]->m_hWnd);
        m_host->Settle();
        EXPECT_EQ(expectedModes[route.modeId - CUsbMaker::kModeSmartId], page.m_nMakeMode.load()) << route.name;
        theApp.m_bConfigLoaded = route.configLoaded;
        theApp.m_nStorageMode = route.storageMode;

        auto boxes = Press(page.m_btnMake, {IDNO});
        ExpectBoxes({kMakeQuestion}, boxes, std::string(route.name) + ", refused");
        EXPECT_EQ(kUsbPageSelection, page.m_nPageState.load()) << route.name;

        if (route.osChoice) {
            boxes = Press(page.m_btnMake, {IDYES});
            ExpectBoxes({kMakeQuestion}, boxes, route.name);
            EXPECT_EQ(kUsbPageOsChoice, page.m_nPageState.load()) << route.name;
            EXPECT_FALSE(page.m_bPageBusy) << route.name;
            EXPECT_TRUE(Visible(page.m_btnMakeWithOs)) << route.name;
            EXPECT_TRUE(Visible(page.m_btnUsbOnly)) << route.name;
            EXPECT_FALSE(Visible(page.m_btnMake)) << route.name;
            LeaveOsChoice(route.name);
        } else {
            boxes = Press(page.m_btnMake, {IDYES}, 2);
            ExpectBoxes({kMakeQuestion, kMakingFailed}, boxes, route.name);
            EXPECT_FALSE(page.m_bWithSystem) << route.name;
            EXPECT_TRUE(BackToSelection()) << route.name;
        }
        EXPECT_FALSE(page.m_bUpgrade) << route.name;
        EXPECT_FALSE(page.m_bLocalPeMode) << route.name;
        EXPECT_TRUE(Visible(page.m_lstUsb)) << route.name;
        ExpectStickButtons(true, route.name);
    }
}

// ---- The OS choice ----

struct TabLayout {
    const char* name;
    const wchar_t* mask;
    const wchar_t* flags;
    BOOL hideSingleTitle;
    int firstTab;              // the list shown
    bool msdnShown, optimisedShown;
    int msdnLeft, optimisedLeft;   // where a placed tab went
};

TEST_F(UsbMakerPageTest, TheTabsFollowTheOrderMaskAndOnlyStickImagesAreListed)
{
    const TabLayout layouts[] = {
        {"both, first list first", L"mf", L"11", FALSE, CUsbMaker::kMsdnOsTab, true, true, 150, 270},
        {"both, optimised first", L"fm", L"11", FALSE, CUsbMaker::kOptimisedOsTab, true, true, 270, 150},
        {"first list alone", L"mf", L"10", FALSE, CUsbMaker::kMsdnOsTab, true, false, 150, -1},
        {"optimised alone", L"mf", L"01", FALSE, CUsbMaker::kOptimisedOsTab, false, true, -1, 150},
        {"first list alone, title hidden", L"mf", L"10", TRUE, CUsbMaker::kMsdnOsTab, false, false, -1, -1},
        {"two titles are never hidden", L"mf", L"11", TRUE, CUsbMaker::kMsdnOsTab, true, true, 150, 270},
    };
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    LoadCatalogue();
    theApp.m_bConfigLoaded = TRUE;
    theApp.m_nStorageMode = 1;
    for (const TabLayout& layout : layouts) {
        theApp.m_strUsbOrderMask = layout.mask;
        theApp.m_strUsbOrderFlags = layout.flags;
        theApp.m_bUsbHideSingleTitle = layout.hideSingleTitle;
        ::SendMessageW(m_host->Hwnd(), WM_FILL_OS_LISTS, 0, 0);
        EXPECT_EQ(std::vector<int>{0}, RowIds(page.m_lstMsdnOs)) << layout.name;   // "usbcatflag" 0 is left out
        EXPECT_EQ((std::vector<int>{2, 3}), RowIds(page.m_lstOptimisedOs)) << layout.name;

        ExpectBoxes({kMakeQuestion}, Press(page.m_btnMake, {IDYES}), layout.name);
        ASSERT_EQ(kUsbPageOsChoice, page.m_nPageState.load()) << layout.name;
        EXPECT_EQ(layout.firstTab, page.m_nOsTab) << layout.name;
        EXPECT_EQ(layout.msdnShown, Visible(page.m_radMsdnTab)) << layout.name;
        EXPECT_EQ(layout.optimisedShown, Visible(page.m_radOptimisedTab)) << layout.name;
        if (layout.msdnLeft >= 0) {
            EXPECT_EQ(RectText({layout.msdnLeft, 8, layout.msdnLeft + 120, 28}), RectText(RectInPage(page.m_radMsdnTab)))
                << layout.name;
        }
        if (layout.optimisedLeft >= 0) {
            EXPECT_EQ(RectText({layout.optimisedLeft, 8, layout.optimisedLeft + 120, 28}),
                      RectText(RectInPage(page.m_radOptimisedTab)))
                << layout.name;
        }
        const bool msdnFirst = layout.firstTab == CUsbMaker::kMsdnOsTab;
        EXPECT_EQ(msdnFirst, Visible(page.m_lstMsdnOs)) << layout.name;
        EXPECT_EQ(!msdnFirst, Visible(page.m_lstOptimisedOs)) << layout.name;
        EXPECT_EQ(msdnFirst ? BST_CHECKED : BST_UNCHECKED, page.m_radMsdnTab.GetCheck()) << layout.name;
        EXPECT_EQ(msdnFirst ? BST_UNCHECKED : BST_CHECKED, page.m_radOptimisedTab.GetCheck()) << layout.name;
        LeaveOsChoice(layout.name);
    }
}

TEST_F(UsbMakerPageTest, MakingWithASystemNeedsAnImageClickedFirst)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    LoadCatalogue();
    ::SendMessageW(m_host->Hwnd(), WM_FILL_OS_LISTS, 0, 0);
    theApp.m_bConfigLoaded = TRUE;
    theApp.m_nStorageMode = 2;
    ExpectBoxes({kMakeQuestion}, Press(page.m_btnMake, {IDYES}), "make");
    ASSERT_EQ(kUsbPageOsChoice, page.m_nPageState.load());
    const ScreenPicture picture = m_host->Capture(L"usb_page_os_choice.png");
    // The OS choice's frame around the list.
    EXPECT_EQ(RGB(0, 0, 0), picture.At(19, kPageTop + 200));
    EXPECT_EQ(RGB(0, 0, 0), picture.At(200, kPageTop + 365));

    ExpectBoxes({kChooseSystem}, Press(page.m_btnMakeWithOs), "nothing chosen");
    EXPECT_EQ(kUsbPageOsChoice, page.m_nPageState.load());
    EXPECT_FALSE(page.m_bPageBusy);
    EXPECT_EQ(-1, page.m_nUsbOsIndex);

    // The other tab, and its first row clicked.
    Click(page.m_radOptimisedTab.m_hWnd);
    m_host->Settle();
    EXPECT_EQ(CUsbMaker::kOptimisedOsTab, page.m_nOsTab);
    EXPECT_TRUE(Visible(page.m_lstOptimisedOs));
    EXPECT_FALSE(Visible(page.m_lstMsdnOs));
    RECT list;
    ::GetWindowRect(page.m_lstOptimisedOs.m_hWnd, &list);
    ASSERT_TRUE(mouse::MoveTo(list.left + 100, list.top + USBOSLIST_ITEM_HEIGHT / 2));
    ASSERT_TRUE(mouse::Click());
    m_host->Settle();
    EXPECT_EQ(2, page.m_lstOptimisedOs.m_nSelectedId);

    ExpectBoxes({kMakingFailed}, Press(page.m_btnMakeWithOs), "image chosen");
    EXPECT_EQ(2, page.m_nUsbOsIndex);
    EXPECT_TRUE(page.m_bWithSystem);
    EXPECT_TRUE(BackToSelection());
    EXPECT_FALSE(Visible(page.m_lstOptimisedOs));
    EXPECT_FALSE(Visible(page.m_btnMakeWithOs));
}

// ---- Busy ----

// A responder that holds every box until the test lets it go: the job it belongs to stays busy.
class HeldBoxes {
public:
    HeldBoxes()
    {
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_requests.push_back(request);
            if (request.type == kBusySwitch.type && request.seconds == kBusySwitch.seconds)
                return IDOK;   // the main window's notice answers at once
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            return IDOK;
        });
    }
    ~HeldBoxes()
    {
        Release();
        SetMessageBoxResponder(nullptr);
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    std::vector<MessageBoxRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<MessageBoxRequest> m_requests;
    bool m_released = false;
};

TEST_F(UsbMakerPageTest, WhileAJobRunsTheBusyFaceShowsAndTheModeStays)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    CVarnixDlg& window = m_host->Window();
    HeldBoxes held;
    Click(page.m_btnInitStick.m_hWnd);   // no question before the wipe
    ASSERT_TRUE(WaitFor([&] { return !held.Requests().empty(); }));
    m_host->Settle();
    EXPECT_EQ(kUsbPageBusy, page.m_nPageState.load());
    EXPECT_TRUE(page.m_bPageBusy);
    EXPECT_TRUE(page.IsBusy());
    EXPECT_TRUE(Visible(page.m_gifBusy));
    EXPECT_TRUE(page.m_gifBusy.IsPlaying());
    EXPECT_TRUE(Visible(page.m_txtStatusUpper));
    EXPECT_TRUE(Visible(page.m_txtStatusLower));
    for (const CWnd* hidden : std::vector<const CWnd*>{&page.m_lstUsb, &page.m_btnMake, &page.m_btnInitStick,
                                                       &page.m_btnConvert, &page.m_btnHotkey, &page.m_btnLocalPe,
                                                       &page.m_btnBootTest, &page.m_btnModeSmart, &page.m_btnUpgrade,
                                                       &page.m_btnShowUsbHdd, &page.m_picNoUsb})
        EXPECT_FALSE(Visible(*hidden)) << Utf8(WindowText(*hidden));
    EXPECT_TRUE(Visible(page.m_picPrompt));
    const ScreenPicture busy = m_host->Capture(L"usb_page_busy.png");

    // The install mode is refused while the job runs.
    Click(window.m_btnModeInstall.m_hWnd);
    EXPECT_TRUE(WaitFor([&] { return held.Requests().size() >= 2; }));
    m_host->Settle();
    const auto requests = held.Requests();
    ASSERT_EQ(2u, requests.size());
    ExpectBox(kInitialised, requests[0], "the wipe");
    ExpectBox(kBusySwitch, requests[1], "switch while busy");
    EXPECT_EQ(static_cast<UINT>(kModeUsb), window.GetCurrentMode());
    EXPECT_EQ(page.m_hWnd, VisiblePage(m_host->Hwnd()));

    held.Release();
    EXPECT_TRUE(BackToSelection());
    EXPECT_FALSE(Visible(page.m_gifBusy));
    EXPECT_FALSE(page.m_gifBusy.IsPlaying());
    EXPECT_TRUE(Visible(page.m_lstUsb));
    EXPECT_FALSE(page.IsBusy());
    // The status lines reach into the prompt picture: it shows whole on both faces.
    const ScreenPicture selection = m_host->Capture();
    for (const POINT& point : {POINT{486, 192}, POINT{492, 228}}) {
        const COLORREF colour = selection.At(point.x, kPageTop + point.y);
        EXPECT_NE(RGB(255, 255, 255), colour);
        EXPECT_EQ(colour, busy.At(point.x, kPageTop + point.y)) << point.x << "," << point.y;
    }
}

// Set as the page's members are destroyed: held by a member of the page alone.
class DestructionWitness {
public:
    explicit DestructionWitness(std::shared_ptr<std::atomic<bool>> destroyed) : m_destroyed(std::move(destroyed)) {}
    ~DestructionWitness() { *m_destroyed = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};

// Closed while a worker is in a step that does not hear the stop, for longer than the page waits
// for it: the program still ends, and the worker, which goes on reading its page, finds the page
// there rather than freed memory.
TEST_F(UsbMakerPageTest, APageWhoseWorkerOutlivesTheCloseStaysForThatWorker)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    auto pageDestroyed = std::make_shared<std::atomic<bool>>(false);
    auto witness = std::make_shared<DestructionWitness>(pageDestroyed);
    const HANDLE inStep = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE stepEnds = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE worker = nullptr;
    std::atomic<bool> pageGoneUnderWorker{false};
    m_host->Run([&] {
        page.m_makingStandIn = [witness] { return FALSE; };   // never run by the wipe
        page.m_toolRunner = [&](const CString&, const CString&) {
            ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &worker,
                              SYNCHRONIZE, FALSE, 0);
            ::SetEvent(inStep);
            ::WaitForSingleObject(stepEnds, 30000);
            pageGoneUnderWorker = pageDestroyed->load();
            return 0;
        };
    });
    witness.reset();

    ScriptedMessageBoxAnswers answers({IDYES});
    Click(page.m_btnInitStick.m_hWnd);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(inStep, 30000));
    ::PostMessageW(m_host->Window().m_btnClose.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_TRUE(m_host->WaitForEnd(30000));
    m_host.reset();   // the main window and its pages go: the worker is still in its step
    ::SetEvent(stepEnds);
    ASSERT_NE(nullptr, worker);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(worker, 30000));
    EXPECT_FALSE(pageGoneUnderWorker.load());
    ExpectBoxes({{L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?", 0x24, FALSE, 0}}, answers.Requests(),
                "the close");
    ::CloseHandle(worker);
    ::CloseHandle(inStep);
    ::CloseHandle(stepEnds);
}

// The stick of usb-stick with its volume in another file system (or none), plugged in its place.
void ReplaceStickVolume(const wchar_t* fileSystem)
{
    SimulatedDisk stick = SimulatedStorage().Machine().disks.back();
    SimulatedStorage().PullDisk(stick.number);
    stick.partitions[0].fileSystem = fileSystem;
    std::wstring error;
    EXPECT_TRUE(SimulatedStorage().PlugDisk(stick, &error)) << Utf8(error);
}

struct ConversionCase {
    const char* name;
    const wchar_t* fileSystem;   // null: the stick as it is (FAT32)
    int exitCode;
    Box box;
    bool converted;
};

class UsbConversionTest : public UsbMakerPageTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(UsbConversionTest, OnlyAFat32VolumeIsConverted)
{
    const ConversionCase& row = GetParam();
    PrepareMachine(L"usb-stick");
    if (row.fileSystem)
        ReplaceStickVolume(row.fileSystem);
    CUsbMaker& page = OpenUsbPage();
    m_toolExitCode = row.exitCode;
    ExpectBoxes({row.box}, Press(page.m_btnConvert), row.name);
    EXPECT_TRUE(BackToSelection());
    EXPECT_NE(nullptr, page.m_hConvertThread);
    EXPECT_EQ(row.converted ? std::vector<std::wstring>{L"cmd.exe /C|convert E: /fs:NTFS /x"} : std::vector<std::wstring>{},
              ToolCalls());
    EXPECT_EQ(1, Rows());
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, UsbConversionTest,
    ::testing::Values(
        ConversionCase{"FAT32", nullptr, 0, {L"恭喜,U盘转换成功", 0x40, TRUE, 10}, true},
        ConversionCase{"convert fails", nullptr, 1, {L"U盘格式转换出错,请退出杀毒软件,重新插拔U盘再次尝试", 0x10, TRUE, 10}, true},
        ConversionCase{"NTFS already", L"NTFS", 0, {L"当前磁盘已是NTFS类型,无需转换", 0x40, TRUE, 10}, false},
        ConversionCase{"exFAT", L"exFAT", 0, {L"不支持当前类型,请备份文件后手动格式化", 0x40, TRUE, 10}, false}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A large stick converts for longer than the tool wait: that is no failure. The page stays busy
// saying the conversion still runs, a new job's guard refuses the stick meanwhile, and the
// conversion's own outcome is told once it has ended.
struct LongConversionCase {
    const char* name;
    int exitCode;
    Box box;
};

void PrintTo(const LongConversionCase& row, std::ostream* out)
{
    *out << row.name;
}

class UsbLongConversionTest : public UsbMakerPageTest, public ::testing::WithParamInterface<LongConversionCase> {};

TEST_P(UsbLongConversionTest, AConversionThatOutlivesItsWaitIsFollowedToItsEnd)
{
    const LongConversionCase& row = GetParam();
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    // convert stands in as a process that takes 3 s, against a wait of 0.3 s.
    const std::wstring convert = testsupport::TestProgramDir() + L"..\\app\\ProcessProbe.exe";
    const CString run = L"sleep 3000 exit " + CString(std::to_wstring(row.exitCode).c_str());
    const ToolRunner shortWait = ProcessToolRunner(nullptr, 300);
    page.m_toolRunner = [this, convert, run, shortWait](const CString& command, const CString& arguments) {
        {
            std::lock_guard<std::mutex> lock(m_toolLock);
            m_toolCalls.push_back(std::wstring(command) + L"|" + std::wstring(arguments));
        }
        return shortWait(convert.c_str(), run);
    };
    const std::optional<StickIdentity> stick = OnWindowThread<std::optional<StickIdentity>>([&] { return page.SelectedStick(); });
    ASSERT_TRUE(stick.has_value());
    ScriptedMessageBoxAnswers script({IDOK});
    Click(page.m_btnConvert.m_hWnd);
    const std::wstring stillRunning = L"U盘格式转换仍在进行中,请勿拔出U盘,请耐心等待...";
    ASSERT_TRUE(WaitFor([&] { return WindowText(page.m_txtStatusUpper) == stillRunning; }))
        << Utf8(WindowText(page.m_txtStatusUpper));
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_TRUE(page.IsBusy());
    EXPECT_TRUE(Visible(page.m_txtStatusUpper));
    StickGuard other(*stick);
    EXPECT_FALSE(other.Confirm().has_value());
    EXPECT_EQ(kStickToolStillRunning, other.Refusal());

    EXPECT_TRUE(WaitFor([&] { return !script.Requests().empty(); }));
    EXPECT_TRUE(BackToSelection());
    ExpectBoxes({row.box}, script.Requests(), row.name);
    EXPECT_EQ(std::vector<std::wstring>{L"cmd.exe /C|convert E: /fs:NTFS /x"}, ToolCalls());
    StickGuard after(*stick);
    EXPECT_TRUE(after.Confirm().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UsbLongConversionTest,
    ::testing::Values(LongConversionCase{"converted", 0, {L"恭喜,U盘转换成功", 0x40, TRUE, 10}},
                      LongConversionCase{"failed", 1, {L"U盘格式转换出错,请退出杀毒软件,重新插拔U盘再次尝试", 0x10, TRUE, 10}}),
    [](const ::testing::TestParamInfo<LongConversionCase>& info) { return std::string(info.param.name); });

// ---- Local PE ----

TEST_F(UsbMakerPageTest, AnInstalledLocalPeIsReadWhenTheModeIsEnabledAndRemovedWithoutDownload)
{
    PrepareMachine(L"usb-none");
    const std::wstring bootFolder = m_root.Path() + L"\\system\\boot";
    ::CreateDirectoryW(bootFolder.c_str(), nullptr);
    const std::wstring marker = bootFolder + L"\\localpe" + std::wstring(theApp.m_strOemPrefix);
    const HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ::CloseHandle(file);
    CUsbMaker& page = OpenUsbPage();
    EXPECT_TRUE(theApp.m_bLocalPeInstalled);
    const RECT button = RectInPage(page.m_btnLocalPe);
    auto buttonPixels = [&](const ScreenPicture& picture) {
        std::vector<COLORREF> pixels;
        for (LONG y = button.top; y < button.bottom; ++y) {
            for (LONG x = button.left; x < button.right; ++x)
                pixels.push_back(picture.At(x, kPageTop + y));
        }
        return pixels;
    };
    const std::vector<COLORREF> installed = buttonPixels(m_host->Capture(L"usb_page_local_pe_installed.png"));

    ExpectBoxes({kLocalPeRemoved}, Press(page.m_btnLocalPe), "remove the local PE");
    EXPECT_TRUE(BackToSelection());
    EXPECT_NE(nullptr, page.m_hLocalPeThread);   // the removal, not the download check
    EXPECT_EQ(nullptr, page.m_hInfoCheckThread);
    // The marker is gone, and the state and the button's pictures follow it.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(marker.c_str()));
    EXPECT_FALSE(theApp.m_bLocalPeInstalled);
    EXPECT_NE(installed, buttonPixels(m_host->Capture(L"usb_page_local_pe_removed.png")));
}

// ---- The test-boot menu ----

TEST_F(UsbMakerPageTest, TheTestBootMenuOffersBiosAndEfiBelowItsButton)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    ScriptedMessageBoxAnswers script;
    Click(page.m_btnBootTest.m_hWnd);
    const HWND menuWindow = FindMenuWindow(::GetWindowThreadProcessId(m_host->Hwnd(), nullptr));
    ASSERT_NE(nullptr, menuWindow);
    ::Sleep(300);   // its first paint
    const HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(3, ::GetMenuItemCount(menu));
    std::vector<std::string> entries;
    for (int i = 0; i < 3; ++i) {
        MENUITEMINFOW info = {sizeof(info), MIIM_DATA | MIIM_FTYPE | MIIM_ID};
        ::GetMenuItemInfoW(menu, i, TRUE, &info);
        CMenuXPItem* record = MenuXPItemOf(info.dwItemData);
        ASSERT_NE(nullptr, record) << i;
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << i;
        entries.push_back(record->m_bSeparator ? std::string("-")
                                               : std::to_string(info.wID) + " " + Utf8(std::wstring(record->m_strText)));
    }
    EXPECT_EQ((std::vector<std::string>{"10615 MBR启动测试", "-", "10616 EFI启动测试"}), entries);
    EXPECT_TRUE(SaveWindowPng(menuWindow, TestFolder() + L"usb_page_boot_test_menu.png"));
    POINT corner = {350, 330};
    ::ClientToScreen(page.m_hWnd, &corner);
    RECT shown;
    ::GetWindowRect(menuWindow, &shown);
    EXPECT_EQ(corner.x, shown.left);
    EXPECT_EQ(corner.y, shown.top);

    RECT efi;
    ASSERT_TRUE(::GetMenuItemRect(nullptr, menu, 2, &efi));
    ASSERT_TRUE(mouse::MoveTo((efi.left + efi.right) / 2, (efi.top + efi.bottom) / 2));
    ASSERT_TRUE(mouse::Click());
    EXPECT_TRUE(WaitFor([&] { return page.m_hBootTestThread != nullptr; }));
    m_host->Settle();
    EXPECT_EQ(1, page.m_nBootFirmware.load());
    // This work folder has no emulator: the test ends at once, and says it could not start.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(page.m_hBootTestThread, 10000));
    EXPECT_FALSE(page.m_bBootTestRunning);
    ExpectBoxes({kEmulatorFailed}, script.Requests(), "EFI test");
    EXPECT_EQ(kUsbPageSelection, page.m_nPageState.load());   // the test keeps the face
    EXPECT_FALSE(page.m_bPageBusy);
}

// ---- What the page shows ----

struct ControlRow {
    const CWnd* control;
    const wchar_t* text;
    int id;
    RECT rect;
};

TEST_F(UsbMakerPageTest, EveryControlHasItsTextPlaceAndId)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    const ControlRow rows[] = {
        {&page.m_txtUsbCaption, L"当前USB设备", -1, {200, 35, 300, 55}},
        {&page.m_lstUsb, L"", 10608, {30, 58, 478, 244}},
        {&page.m_btnShowUsbHdd, L"支持移动硬盘", 1020, {380, 24, 470, 44}},
        {&page.m_btnInitStick, L"初始化U盘", 10605, {490, 310, 580, 390}},
        {&page.m_btnUpgrade, L"无损升级", 10617, {600, 310, 690, 390}},
        {&page.m_btnConvert, L"格式转换", 10606, {710, 310, 800, 390}},
        {&page.m_btnHotkey, L"热键查询", 10607, {820, 310, 910, 390}},
        {&page.m_btnModeSmart, L"智能模式", 10610, {60, 260, 145, 287}},
        {&page.m_btnModeCompatible, L"兼容模式", 10611, {160, 260, 245, 287}},
        {&page.m_btnModeFast, L"极速模式", 10612, {260, 260, 345, 287}},
        {&page.m_btnModeIso, L"ISO模式", 10613, {360, 260, 445, 287}},
        {&page.m_btnMake, L"制作启动U盘", 10601, {145, 320, 325, 370}},
        {&page.m_btnLocalPe, L"安装本地PE", 10609, {50, 395, 190, 429}},
        {&page.m_btnBootTest, L"模拟启动", 10614, {350, 395, 460, 429}},
        {&page.m_btnUsbOnly, L"仅制作U盘带", 10603, {35, 385, 215, 435}},
        {&page.m_btnMakeWithOs, L"制作U盘带系统", 10602, {260, 385, 440, 435}},
        {&page.m_radMsdnTab, L"MSDN原版系统", 10620, {150, 8, 270, 28}},
        {&page.m_radOptimisedTab, L"优化封装版系统", 10621, {270, 8, 390, 28}},
        {&page.m_lstMsdnOs, L"", 10618, {20, 35, 477, 365}},
        {&page.m_lstOptimisedOs, L"", 10619, {20, 35, 477, 365}},
        {&page.m_picNoUsb, L"", -1, {30, 44, 478, 244}},
        {&page.m_picPrompt, L"", -1, {480, 23, 900, 243}},
        {&page.m_gifBusy, L"", -1, {160, 30, 306, 176}},
        {&page.m_txtStatusUpper, L"", -1, {10, 180, 490, 205}},
        {&page.m_txtStatusLower, L"", -1, {5, 215, 495, 240}},
    };
    for (const ControlRow& row : rows) {
        const std::string name = Utf8(row.text) + " #" + std::to_string(row.id);
        EXPECT_EQ(Utf8(row.text), Utf8(WindowText(*row.control))) << name;
        EXPECT_EQ(row.id, static_cast<int>(static_cast<short>(::GetDlgCtrlID(row.control->m_hWnd)))) << name;
        EXPECT_EQ(RectText(row.rect), RectText(RectInPage(*row.control))) << name;
    }
    // The colours and fonts of the texts.
    EXPECT_EQ(static_cast<COLORREF>(0x212121), m_host->TextColour(page.m_txtUsbCaption.m_hWnd));
    EXPECT_EQ(static_cast<COLORREF>(0x333333), m_host->TextColour(page.m_txtStatusUpper.m_hWnd));
    EXPECT_EQ(static_cast<COLORREF>(0x333333), m_host->TextColour(page.m_txtStatusLower.m_hWnd));
    EXPECT_EQ(BST_CHECKED, page.m_btnModeSmart.GetCheck());
    EXPECT_EQ(kUsbMakeSmart, page.m_nMakeMode.load());
    EXPECT_EQ(-1, page.m_nUsbOsIndex);
}

// The tooltip a mode radio shows under the pointer.
std::wstring HoverTip(CxSkinButton& radio)
{
    const POINT centre = mouse::CentreOf(radio.m_hWnd);
    mouse::MoveTo(centre.x, centre.y - 3);
    mouse::MoveTo(centre.x, centre.y);
    CControlToolTip& tip = radio.GetToolTip();
    WaitFor([&] { return tip.m_hWnd != nullptr; }, 3000);
    if (!tip.m_hWnd)
        return L"";
    wchar_t text[512] = L"";
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = radio.m_hWnd;
    info.uId = 1;
    info.lpszText = text;
    ::SendMessageW(tip.m_hWnd, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&info));
    return text;
}

TEST_F(UsbMakerPageTest, EachModeExplainsItselfInItsTooltip)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    struct Tip {
        CxSkinButton& radio;
        const wchar_t* text;
    };
    const Tip tips[] = {
        {page.m_btnModeSmart, L"依次尝试后面的三种制作模式,直到制作成功"},
        {page.m_btnModeCompatible, L"标准UD三分区(前置UD分区,EFI分区后置,中间用户数据分区)制作"},
        {page.m_btnModeFast, L"无UD分区,所有启动文件置于EFI分区"},
        {page.m_btnModeIso, L"软碟通直接写入ISO镜像,先尝试高端隐藏,失败后再采用默认写入(无ntfs分区,不可放超4G大文件)"},
    };
    for (const Tip& tip : tips)
        EXPECT_EQ(Utf8(tip.text), Utf8(HoverTip(tip.radio))) << Utf8(WindowText(tip.radio));
}

// ---- The copy onto the stick ----

// Windows calls the copy's progress routine once per 64 KiB: 32768 calls from the making thread
// for a 2 GiB image. The status line gets each percentage once, in order, and nothing else.
TEST_F(UsbMakerPageTest, TheCopyProgressSetsTheStatusLineOnlyWhenItsTextChanges)
{
    PrepareMachine(L"usb-stick");
    CUsbMaker& page = OpenUsbPage();
    const std::wstring title = L"Windows 10 专业版 64位";
    std::unique_ptr<StatusRecorder> recorder;
    m_host->Run([&] {
        recorder.reset(new StatusRecorder(page.m_txtStatusUpper.m_hWnd));
        page.m_strCopyName = title.c_str();
    });
    std::thread making([&] {
        LARGE_INTEGER total, done, none = {};
        total.QuadPart = 2ll << 30;
        for (done.QuadPart = 64 << 10; done.QuadPart <= total.QuadPart; done.QuadPart += 64 << 10)
            CUsbMaker::CopyProgressRoutine(total, done, none, none, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, &page);
    });
    making.join();
    const std::vector<std::wstring> texts = recorder->Texts();
    m_host->Run([&] { recorder.reset(); });
    std::vector<std::wstring> expected;
    for (int percent = 0; percent <= 100; ++percent)
        expected.push_back(L"正在复制" + title + L",已完成" + std::to_wstring(percent) + L"%...");
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Utf8(expected[i]), Utf8(texts[i]));
}

}  // namespace
