// The files a making needs, checked and downloaded by the USB maker page in the program's main
// window, on the sample machine with a 16 GB stick (E:), against sample servers that a ctest
// fixture starts, with the program's own download engine. The making procedures themselves are
// stood in for: the stand-in notes when it ran and leaves the stick's letter, so that what the
// making thread does around it (waiting for the system image and the driver, copying them, the
// one closing box) is seen whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "controls/MessageBoxAnswers.h"
#include "disk/SimulatedStorage.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/WideText.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/StatusRecorder.h"
#include "tests/workflow/UnpackedTools.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "usbmaker/FbinstInfoText.h"
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/PrivateMessages.h"

using namespace workflowtest;
using testsupport::WaitFor;
using testtext::Utf8;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-work"));

const wchar_t kImageTitle[] = L"Windows 10 专业版 64位";
const wchar_t kMade[] = L"恭喜,启动U盘制作成功,快去装机体验下吧.";
const wchar_t kMadeWithoutImage[] = L"启动U盘制作成功,但系统镜像没有复制到U盘,请下载完成后手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kWaitingForImage[] = L"U盘制作成功,正在等待系统下载完成...";
const wchar_t kWaitingForDriver[] = L"U盘制作成功,正在等待万能驱动下载完成...";
const wchar_t kCopyWarning[] = L"因U盘读写速度差异，复制进度可能不准确,请耐心等待";
const wchar_t kImageGivenUp[] = L"文件下载完成,等待写入U盘";
const wchar_t kMakeQuestion[] = L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?";
const wchar_t kMakingFailed[] = L"抱歉,启动U盘制作失败,解决方法：\r\n1：退出所有杀毒软件，重新打开软件再次制作。\r\n2：拔掉U盘, "
                                L"重新插入后再尝试制作\r\n3：假U盘, 更换U盘后重新尝试制作。";

struct SeenBox {
    std::wstring text;
    UINT type;
    BOOL autoClose;
    int seconds;
};

std::string Describe(const std::vector<SeenBox>& boxes)
{
    std::string text;
    for (const SeenBox& box : boxes)
        text += "[" + Utf8(box.text) + " 0x" + std::to_string(box.type) + (box.autoClose ? " auto" : "") + "] ";
    return text;
}

ULONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The first text that starts with before, or -1.
int IndexOfPrefix(const std::vector<std::wstring>& texts, const std::wstring& before)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].compare(0, before.size(), before) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string Joined(const std::vector<std::wstring>& texts)
{
    std::string all;
    for (const std::wstring& text : texts)
        all += Utf8(text) + " | ";
    return all;
}

// What the stand-in for the making procedures saw when it ran.
struct StandInSeen {
    std::atomic<int> runs{0};
    std::atomic<bool> downloading{false};
    std::atomic<int> tasks{0};
};

class UsbDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnpackedToolsEnvironment::Provide();
    }
    void TearDown() override
    {
        m_host.reset();
        machineharness::ReleaseSampleMachine();
    }

    std::wstring StickFolder() const { return m_root.Path() + L"\\usb"; }

    // The machine, a run of the program online, and its USB page shown once the check is done.
    CUsbMaker& OpenUsbPage(const wchar_t* server, const wchar_t* machine = L"usb-stick")
    {
        std::wstring error;
        EXPECT_TRUE(machineharness::PrepareSampleMachine(machine, m_root.Path(), error)) << Utf8(error);
        UseServerAddresses(ServerAddresses(server));
        CVarnixApp& app = theApp;
        app.m_arrPeRecords.RemoveAll();   // built once per run: a new window is a new run here
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_bDeviceWatch = FALSE;
        app.m_nSelectedOs = -1;
        m_host.reset(new MainWindowHost);
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        EXPECT_TRUE(app.m_bConfigLoaded);
        EXPECT_EQ(1, app.m_nStorageMode);   // the download folder lies on the data partition
        CUsbMaker& page = static_cast<CUsbMaker&>(*m_host->Window().m_pUsbMaker);
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_MODE_BUTTON, 2, 1);
        ::SendMessageW(m_host->Window().m_btnModeUsb.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageW(m_host->Hwnd(), WM_COMMAND, MAKEWPARAM(kModeUsb, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(page.m_hWnd) != FALSE; }, 10000));
        m_host->Run([&] {
            page.SetDownloadTiming(DownloadTiming{200});
            page.m_makingStandIn = [this, &page] {
                ++m_seen.runs;
                m_seen.downloading = page.m_bDownloading.load() != FALSE;
                m_seen.tasks = static_cast<int>(page.GetTasks().GetSize());
                page.m_strStickLetter = L"E:";
                return TRUE;
            };
            m_upper.reset(new StatusRecorder(page.m_txtStatusUpper.m_hWnd));
            m_lower.reset(new StatusRecorder(page.m_txtStatusLower.m_hWnd));
        });
        return page;
    }

    // The texts each status line was given, once the job has ended.
    void TakeStatusTexts()
    {
        m_host->Run([&] {
            m_upperTexts = m_upper->Texts();
            m_lowerTexts = m_lower->Texts();
            m_upper.reset();
            m_lower.reset();
        });
    }

    int ImageIndex()
    {
        const CVarnixApp& app = theApp;
        for (INT_PTR i = 0; i < app.m_arrOsImages.GetSize(); ++i) {
            if (app.m_arrOsImages[i].title == kImageTitle)
                return static_cast<int>(i);
        }
        return -1;
    }

    void Command(CUsbMaker& page, int id) { ::PostMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // "制作启动U盘", yes, then the Windows 10 image chosen and "制作U盘带系统".
    void MakeWithImage(CUsbMaker& page)
    {
        Command(page, CUsbMaker::kMakeId);
        ASSERT_TRUE(WaitFor([&] { return page.m_nPageState == kUsbPageOsChoice; }, 10000));
        const int image = ImageIndex();
        ASSERT_GE(image, 0);
        m_host->Run([&] { page.m_lstMsdnOs.m_nSelectedId = image; });
        Command(page, CUsbMaker::kMakeWithOsId);
    }

    // Waits until the job has ended in the selection with at least that many boxes shown.
    bool Settled(CUsbMaker& page, ScriptedMessageBoxAnswers& answers, size_t boxes)
    {
        return WaitFor(
            [&] {
                return answers.Requests().size() >= boxes && page.m_nPageState == kUsbPageSelection &&
                       !page.m_bPageBusy && !page.m_bMaking;
            },
            120000);
    }

    std::vector<SeenBox> Boxes(ScriptedMessageBoxAnswers& answers)
    {
        std::vector<SeenBox> boxes;
        for (const MessageBoxRequest& request : answers.Requests())
            boxes.push_back({request.text.GetString(), request.type, request.autoClose, request.seconds});
        return boxes;
    }

    void ExpectBoxes(const std::vector<SeenBox>& expected, const std::vector<SeenBox>& seen)
    {
        EXPECT_EQ(Describe(expected), Describe(seen));
    }

    std::wstring OnStick(const CString& name) const { return StickFolder() + L"\\" + std::wstring(name); }

    testsupport::ScratchFolder m_root;
    std::unique_ptr<MainWindowHost> m_host;
    std::unique_ptr<StatusRecorder> m_upper, m_lower;
    std::vector<std::wstring> m_upperTexts, m_lowerTexts;
    StandInSeen m_seen;
};

TEST_F(UsbDownloadTest, TheImageDownloadsBesideTheMakingAndGoesOntoTheStickWithTheDriver)
{
    CUsbMaker& page = OpenUsbPage(L"slowimage");
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    TakeStatusTexts();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, Boxes(answers));

    // The PE files first, then the image and the driver; the stick was made once, while the
    // image was still on its way.
    const DownloadTaskList& tasks = page.GetTasks();
    std::vector<int> kinds;
    for (INT_PTR i = 0; i < tasks.GetSize(); ++i)
        kinds.push_back(tasks[i].kind);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ((std::vector<int>{kUsbTaskImage, kUsbTaskDriver}), std::vector<int>(kinds.end() - 2, kinds.end()));
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.end() - 2, [](int kind) { return kind == kUsbTaskPe; }));
    EXPECT_EQ(kImageTitle, std::wstring(tasks[tasks.GetSize() - 2].pRecord->title));
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_TRUE(m_seen.downloading.load());

    // The upper line waits for the image while the lower one shows its download.
    const int waiting = IndexOfPrefix(m_upperTexts, kWaitingForImage);
    EXPECT_GE(waiting, 0) << Joined(m_upperTexts);
    const std::wstring downloading = std::wstring(L"正在下载") + kImageTitle + L",已完成";
    EXPECT_GE(IndexOfPrefix(m_lowerTexts, downloading), 0) << Joined(m_lowerTexts);
    EXPECT_TRUE(Contains(m_lowerTexts, std::wstring(kImageTitle) + L"下载完成,等待写入U盘")) << Joined(m_lowerTexts);
    EXPECT_TRUE(Contains(m_lowerTexts, kCopyWarning)) << Joined(m_lowerTexts);
    EXPECT_GT(IndexOfPrefix(m_upperTexts, kWaitingForDriver), waiting) << Joined(m_upperTexts);
    // The copy's progress (the platform's copy calls back; this Wine's does not, so it is asked
    // of the routine itself).
    CString shown;
    m_host->Run([&] {
        page.m_strCopyName = kImageTitle;
        LARGE_INTEGER total, done, none = {};
        total.QuadPart = 3ll << 30;
        done.QuadPart = total.QuadPart / 3;
        EXPECT_EQ(static_cast<DWORD>(PROGRESS_CONTINUE),
                  CUsbMaker::CopyProgressRoutine(total, done, none, none, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, &page));
        page.m_txtStatusUpper.GetWindowText(shown);
    });
    EXPECT_EQ(Utf8(std::wstring(L"正在复制") + kImageTitle + L",已完成33%..."), Utf8(std::wstring(shown)));

    // The image in "系统镜像", the driver at the root, each whole.
    const CVarnixApp& app = theApp;
    const COnlinefileinfo& image = app.m_arrOsImages[ImageIndex()];
    EXPECT_EQ(image.fileSize, FileSize(OnStick(L"系统镜像\\" + image.fileName)));
    EXPECT_EQ(app.m_netdrv.fileSize, FileSize(OnStick(app.m_netdrv.fileName)));
    EXPECT_GT(image.fileSize, 0u);
}

TEST_F(UsbDownloadTest, FilesAlreadyThereStartTheMakingAtOnceAndAnOldImageOnTheStickIsNoSuccess)
{
    CUsbMaker& page = OpenUsbPage(L"full");
    {
        ScriptedMessageBoxAnswers answers({IDYES});
        MakeWithImage(page);
        ASSERT_TRUE(Settled(page, answers, 2));
        ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, Boxes(answers));
    }
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    TakeStatusTexts();
    // Everything is on the disk: nothing to download, the making ran straight away; the image of
    // the first making is still on the stick and was not replaced, which the box says.
    EXPECT_EQ(0, page.GetTasks().GetSize());
    EXPECT_EQ(2, m_seen.runs.load());
    EXPECT_FALSE(m_seen.downloading.load());
    EXPECT_EQ(0, m_seen.tasks.load());
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMadeWithoutImage, 0x30, FALSE, 10}}, Boxes(answers));
}

TEST_F(UsbDownloadTest, AnImageThatNoLinkServesLeavesTheStickWithoutItAndSaysSo)
{
    CUsbMaker& page = OpenUsbPage(L"noimage");
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    TakeStatusTexts();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMadeWithoutImage, 0x30, FALSE, 10}}, Boxes(answers));
    EXPECT_TRUE(Contains(m_lowerTexts, kImageGivenUp)) << Joined(m_lowerTexts);
    const CVarnixApp& app = theApp;
    EXPECT_FALSE(::PathFileExistsW(OnStick(L"系统镜像\\" + app.m_arrOsImages[ImageIndex()].fileName).c_str()));
    EXPECT_EQ(app.m_netdrv.fileSize, FileSize(OnStick(app.m_netdrv.fileName)));   // the driver came next
}

TEST_F(UsbDownloadTest, APeFileThatNoLinkServesEndsTheJobBeforeTheStickIsTouched)
{
    CUsbMaker& page = OpenUsbPage(L"nope");
    ScriptedMessageBoxAnswers answers({IDYES});
    Command(page, CUsbMaker::kModeIsoId);   // no OS choice: the stick alone
    m_host->Settle();
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(Settled(page, answers, 2));
    const std::vector<SeenBox> boxes = Boxes(answers);
    ASSERT_EQ(2u, boxes.size()) << Describe(boxes);
    const std::wstring failed = boxes[1].text;
    EXPECT_EQ(std::wstring(L"下载失败"), failed.substr(failed.size() - 4)) << Utf8(failed);
    EXPECT_NE(std::wstring::npos, failed.find(L"pe")) << Utf8(failed);   // the record's section
    EXPECT_EQ(static_cast<UINT>(0x10), boxes[1].type);
    EXPECT_TRUE(boxes[1].autoClose);
    EXPECT_EQ(10, boxes[1].seconds);
    EXPECT_EQ(0, m_seen.runs.load());
    EXPECT_TRUE(::IsWindowVisible(page.m_lstUsb.m_hWnd));
}

TEST_F(UsbDownloadTest, AnEngineThatCannotStartIsToldAndFreesThePage)
{
    CUsbMaker& page = OpenUsbPage(L"full");
    m_host->Run([] {
        ReleaseDownloadEngine(theApp.m_pDownWrapper);
        theApp.m_pDownWrapper = nullptr;
        theApp.m_strWorkDir = theApp.m_strWorkDir + L"\\no-engine-here";
    });
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {L"下载模块无法启动,下载失败", 0x10, TRUE, 10}}, Boxes(answers));
    EXPECT_EQ(0, m_seen.runs.load());
    UnpackedToolsEnvironment::Provide();
}

TEST_F(UsbDownloadTest, ClosingTheProgramWhileTheImageDownloadsEndsTheMakingWithoutABox)
{
    CUsbMaker& page = OpenUsbPage(L"slowimage");
    ScriptedMessageBoxAnswers answers({IDYES, IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(WaitFor([&] { return m_seen.runs.load() == 1; }, 60000));
    ASSERT_TRUE(page.m_bDownloading);
    m_host->Run([&] {
        m_upper.reset();
        m_lower.reset();
    });
    ::PostMessageW(m_host->Window().m_btnClose.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_TRUE(m_host->WaitForEnd(30000));
    m_host.reset();   // the page goes, and with it the making that waited for the image
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10},
                 {L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?", 0x24, FALSE, 0}},
                Boxes(answers));
}

TEST_F(UsbDownloadTest, AConfigurationWithoutADriverFinishesTheMaking)
{
    CUsbMaker& page = OpenUsbPage(L"full");
    m_host->Run([] { theApp.m_netdrv.section.Empty(); });
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2)) << "the making waits for a driver that never comes";
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, Boxes(answers));
    for (INT_PTR i = 0; i < page.GetTasks().GetSize(); ++i)
        EXPECT_NE(kUsbTaskDriver, page.GetTasks()[i].kind);
}

TEST_F(UsbDownloadTest, ASignalLeftByAFailedMakingDoesNotReleaseTheNextMakingsWait)
{
    CUsbMaker& page = OpenUsbPage(L"slowimage");
    {
        ScriptedMessageBoxAnswers answers({IDYES});
        MakeWithImage(page);
        ASSERT_TRUE(Settled(page, answers, 2));
    }
    // Everything is on the disk now: the check signals both files, and this making fails
    // before it waits for them.
    m_host->Run([&] {
        page.m_makingStandIn = [] { return FALSE; };
    });
    {
        ScriptedMessageBoxAnswers answers({IDYES});
        MakeWithImage(page);
        ASSERT_TRUE(Settled(page, answers, 2));
        ASSERT_EQ(0x10u, Boxes(answers).back().type) << Describe(Boxes(answers));
    }
    // The image is gone from the disk and the stick: it downloads again, slowly.
    const CVarnixApp& app = theApp;
    COnlinefileinfo& image = theApp.m_arrOsImages[ImageIndex()];
    m_host->Run([&] {
        image.CloseFile();
        image.state = 0;
        page.m_makingStandIn = [&page] {
            page.m_strStickLetter = L"E:";
            return TRUE;
        };
    });
    ASSERT_TRUE(::DeleteFileW((std::wstring(app.m_strDownloadDir) + L"\\" + std::wstring(image.fileName)).c_str()));
    ASSERT_TRUE(::DeleteFileW(OnStick(L"系统镜像\\" + image.fileName).c_str()));
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, Boxes(answers));
    EXPECT_EQ(image.fileSize, FileSize(OnStick(L"系统镜像\\" + image.fileName)));
}

TEST_F(UsbDownloadTest, TheLocalPeChecksTheRecordItInstalls)
{
    CUsbMaker& page = OpenUsbPage(L"full");
    CVarnixApp& app = theApp;
    ASSERT_GE(app.m_arrPeRecords.GetSize(), 3);
    m_host->Run([&] {
        app.m_nPeIndex = 0;   // the recommendation may differ from the local PE's record
        app.m_nUsbPeIndex = 2;
    });
    ScriptedMessageBoxAnswers answers;
    Command(page, CUsbMaker::kLocalPeId);
    ASSERT_TRUE(Settled(page, answers, 1));
    TakeStatusTexts();
    const std::wstring checked = std::wstring(app.m_arrPeRecords[2].title) + L"校验中...";
    EXPECT_TRUE(Contains(m_upperTexts, checked)) << Joined(m_upperTexts);
    for (INT_PTR i = 0; i < page.GetTasks().GetSize(); ++i)
        EXPECT_EQ(&app.m_arrPeRecords[2], page.GetTasks()[i].pRecord);
    EXPECT_LE(page.GetTasks().GetSize(), 1);
    // The record checked is the record installed.
    const std::wstring installing = std::wstring(app.m_arrPeRecords[2].title) + L"添加PE引导...";
    EXPECT_TRUE(Contains(m_upperTexts, installing)) << Joined(m_upperTexts);
    ExpectBoxes({{L"恭喜,本地PE安装成功,重启选择进入PE体验下吧.", 0x40, FALSE, 10}}, Boxes(answers));
}

// ---- Writing into the stick's UD area with fbinst ----

TEST_F(UsbDownloadTest, AFileWrittenIntoTheUdAreaShowsTheToolsDotsAndItsSizeIsRead)
{
    CUsbMaker& page = OpenUsbPage(L"full", L"usb-ud-stick");
    // The disk tools work on a description of their own and note their calls.
    const std::wstring description = m_root.Path() + L"\\machine.ini";
    ASSERT_TRUE(::CopyFileW(machineharness::MachineDescriptionPath(L"usb-ud-stick").c_str(), description.c_str(), FALSE));
    const std::wstring journal = m_root.Path() + L"\\disktools.journal";
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", description.c_str());
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", journal.c_str());
    ::CreateDirectoryW((m_root.Path() + L"\\usb-ud").c_str(), nullptr);
    const std::wstring menu = m_root.Path() + L"\\menuud3.lst";
    ASSERT_TRUE(scratch::WriteBytes(menu, "title PE\nchainloader /BOOT/OEMHX64.ISO\n"));
    const CString fbinst = theApp.m_strWorkDir + L"\\tools\\fbinst.exe";
    m_host->Run([&] {
        page.AgreeToStick(page.SelectedStick());
        page.m_nDiskNumber = 1;
        page.m_diskToolTiming.pauseMs = 200;
    });

    BOOL written = FALSE;
    int udResult = -1;
    unsigned int udMb = 0;
    std::thread making([&] {
        written = page.RunToolWithConsoleProgress(fbinst, menu.c_str(), L"正在写入启动菜单", L"menu.lst");
        udResult = page.FbinstQueryUdSize(fbinst, &udMb);
    });
    making.join();
    TakeStatusTexts();
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", nullptr);
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", nullptr);

    EXPECT_TRUE(written);
    // The status, the percentages the dots gave on the way, and the end.
    ASSERT_GE(m_upperTexts.size(), 3u) << Joined(m_upperTexts);
    EXPECT_EQ(L"正在写入启动菜单", m_upperTexts.front());
    EXPECT_EQ(L"正在写入启动菜单,已完成100%", m_upperTexts.back()) << Joined(m_upperTexts);
    int between = 0;
    for (const std::wstring& text : m_upperTexts) {
        const std::wstring before = L"正在写入启动菜单,已完成";
        if (text.compare(0, before.size(), before) == 0 && text != m_upperTexts.back())
            ++between;
    }
    EXPECT_GE(between, 1) << Joined(m_upperTexts);
    // Under its upper-case name in the menus' folder of the UD area.
    EXPECT_TRUE(::PathFileExistsW((m_root.Path() + L"\\usb-ud\\BOOT\\GRUB\\MENU.LST").c_str()));
    // The UD area of 8 + 822 MB.
    EXPECT_EQ(kUdSizeFound, udResult);
    EXPECT_EQ(830u, udMb);
    const std::string calls = scratch::ReadBytes(journal);
    const std::string add = "fbinst.exe|0|(hd1) add BOOT/GRUB/MENU.LST \"" + Utf8(menu) + "\"";
    EXPECT_NE(std::string::npos, calls.find(add)) << calls;
    EXPECT_NE(std::string::npos, calls.find("fbinst.exe|0|(hd1) restore")) << calls;
    EXPECT_NE(std::string::npos, calls.find("fbinst.exe|0|(hd1) info")) << calls;
}

// ---- The stick guard on the making road ----

// Answers every box as the script would, and runs a change of the machine while the first one
// (the question) is open.
class AnswersWithChange {
public:
    explicit AnswersWithChange(std::function<void()> change) : m_change(std::move(change))
    {
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(request);
            }
            if (m_change) {
                m_change();
                m_change = nullptr;
            }
            return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~AnswersWithChange() { SetMessageBoxResponder(nullptr); }
    std::vector<MessageBoxRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    std::function<void()> m_change;
    std::mutex m_lock;
    std::vector<MessageBoxRequest> m_requests;
};

const wchar_t kStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试制作";
const char kFormatArguments[] = "|0|E: /fs:FAT32 /v:VARNIX  /q /x /y";

class UsbStickGuardTest : public UsbDownloadTest {
protected:
    // The page in ISO mode (no OS choice), its making standing in as a mode that formats the
    // stick's volume first, through the command interpreter and the format stand-in, which note
    // their calls in the disk tools' journal.
    CUsbMaker& OpenFormattingPage(std::function<void()> beforeFormat = nullptr)
    {
        CUsbMaker& page = OpenUsbPage(L"full");
        const std::wstring description = m_root.Path() + L"\\machine.ini";
        EXPECT_TRUE(::CopyFileW(machineharness::MachineDescriptionPath(L"usb-stick").c_str(), description.c_str(), FALSE));
        m_journal = m_root.Path() + L"\\disktools.journal";
        ::SetEnvironmentVariableW(L"VARNIX_MACHINE", description.c_str());
        ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", m_journal.c_str());
        m_host->Run([this, &page, beforeFormat] {
            page.m_makingStandIn = [this, &page, beforeFormat] {
                ++m_seen.runs;
                if (beforeFormat)
                    beforeFormat();
                page.m_strStickLetter = L"E:";
                return FormatVolume(*page.m_pStickGuard, L"E:", L"FAT32", L"VARNIX");
            };
        });
        Command(page, CUsbMaker::kModeIsoId);
        m_host->Settle();
        return page;
    }

    std::vector<SeenBox> BoxesOf(const std::vector<MessageBoxRequest>& requests)
    {
        std::vector<SeenBox> boxes;
        for (const MessageBoxRequest& request : requests)
            boxes.push_back({request.text.GetString(), request.type, request.autoClose, request.seconds});
        return boxes;
    }

    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"VARNIX_MACHINE", nullptr);
        ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", nullptr);
        UsbDownloadTest::TearDown();
    }

    std::string Journal() const { return scratch::ReadBytes(m_journal); }

    bool SettledWith(CUsbMaker& page, AnswersWithChange& answers, size_t boxes)
    {
        return WaitFor(
            [&] {
                return answers.Requests().size() >= boxes && page.m_nPageState == kUsbPageSelection &&
                       !page.m_bPageBusy && !page.m_bMaking;
            },
            120000);
    }

    std::wstring m_journal;
};

TEST_F(UsbStickGuardTest, TheAgreedStickIsFormatted)
{
    CUsbMaker& page = OpenFormattingPage();
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    const std::string journal = Journal();
    EXPECT_NE(std::string::npos, journal.find(kFormatArguments)) << journal;
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), '\n')) << journal;
}

// The disk of a sample machine's USB stick, under the given number.
SimulatedDisk StickOf(const wchar_t* sample, int number)
{
    SimulatedMachine machine;
    std::wstring error;
    EXPECT_TRUE(LoadMachineDescription(machineharness::MachineDescriptionPath(sample).c_str(), machine, error));
    SimulatedDisk disk = machine.disks.back();
    disk.number = number;
    return disk;
}

TEST_F(UsbStickGuardTest, AnotherDiskUnderTheStickNumberWhileTheQuestionIsOpenIsNeverTouched)
{
    CUsbMaker& page = OpenFormattingPage();
    // Another stick, listed as the first row once the question is answered.
    SimulatedDisk other = StickOf(L"usb-stick", 1);
    other.product = "Other Stick 8G";
    other.sizeBytes = 7633ull << 20;
    other.path = L"\\\\?\\usbstor#disk&ven_simusb&prod_other_stick_8g#0199#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    AnswersWithChange answers([other] {
        SimulatedStorage().PullDisk(1);
        std::wstring error;
        EXPECT_TRUE(SimulatedStorage().PlugDisk(other, &error)) << Utf8(error);
    });
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickLost, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(0, m_seen.runs.load());
    EXPECT_EQ("", Journal());
    int rows = 0;
    m_host->Run([&] { rows = page.m_lstUsb.GetCount(); });
    EXPECT_EQ(1, rows);   // the other stick is listed: only the agreement kept it safe
}

TEST_F(UsbStickGuardTest, AStickThatHoldsTheRunningWindowsIsNeverTouched)
{
    CUsbMaker& page = OpenFormattingPage();
    const CString systemDrive = theApp.m_strSystemDrive;
    m_host->Run([] { theApp.m_strSystemDrive = L"E:"; });   // Windows runs from the stick
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    const bool settled = SettledWith(page, answers, 2);
    m_host->Run([&] { theApp.m_strSystemDrive = systemDrive; });
    ASSERT_TRUE(settled);
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickLost, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(0, m_seen.runs.load());
    EXPECT_EQ("", Journal());
}

TEST_F(UsbStickGuardTest, AStickPulledDuringTheMakingIsNeverTouchedAgain)
{
    CUsbMaker& page = OpenFormattingPage([] { SimulatedStorage().PullDisk(1); });
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickLost, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_EQ("", Journal());
}

}  // namespace

namespace {
// The real making modes with their disk tools recorded instead of run: the stick is pulled right
// after one of the calls, and nothing that changes a disk may follow it.
class UsbModeGuardTest : public UsbStickGuardTest, public ::testing::WithParamInterface<size_t> {
protected:
    CUsbMaker& OpenModePage(int modeId, size_t pullAfterCall)
    {
        CUsbMaker& page = OpenFormattingPage();
        m_host->Run([this, &page, pullAfterCall] {
            theApp.m_nStorageMode = 0;   // no system image offered: the making starts at once
            page.m_makingStandIn = nullptr;
            page.m_diskToolTiming.pauseMs = 0;
            page.m_ultraIsoTiming = UltraIsoTiming{50, 2, 0, 50};
            page.m_toolRunner = [this, pullAfterCall](const CString& command, const CString& arguments) {
                std::lock_guard<std::mutex> lock(m_callsLock);
                m_calls.push_back(std::wstring(::PathFindFileNameW(command)) + L"|" + std::wstring(arguments));
                if (pullAfterCall != 0 && m_calls.size() == pullAfterCall)
                    SimulatedStorage().PullDisk(1);
                return 0;
            };
        });
        Command(page, modeId);
        m_host->Settle();
        return page;
    }

    std::vector<std::wstring> Calls()
    {
        std::lock_guard<std::mutex> lock(m_callsLock);
        return m_calls;
    }

    std::mutex m_callsLock;
    std::vector<std::wstring> m_calls;
};

// Every call a mode makes through its tool runner while the stick stays, in order.
const std::vector<std::wstring> kCompatibleCalls = {
    L"fbinst.exe|(hd1) format --force --raw",
    L"GDisk.exe|2 /del /all /y",
    L"GDisk.exe|2 /cre /pri /sz:100 /for /q /v:EFI /END /y",
    L"GDisk.exe|2 /cre /pri /sz:80 /for /q /y",
    L"GDisk.exe|2  /cre /pri /for /NTFS /q /v:DATA /y",
    L"GDisk.exe|2 /del /p:1 /y",
    L"bootice.exe|/device=1 /partitions /firstpart=0 /quiet",
    L"bootice.exe|/device=1 /partitions /activate /quiet",
    L"PECMD.exe|PART -usb -up -super -swap:3 1#2",
    L"fbinst.exe|(hd1) format --fat32 --align --primary 8m --extended 60m",
};

std::vector<std::wstring> FirstCalls(size_t count)
{
    return std::vector<std::wstring>(kCompatibleCalls.begin(), kCompatibleCalls.begin() + count);
}

// The parameter: the call after which the stick is pulled.
class UsbCompatibleGuardTest : public UsbModeGuardTest {};

TEST_P(UsbCompatibleGuardTest, TheCompatibleModeTouchesNothingMoreOnceTheStickIsGone)
{
    const size_t pullAfter = GetParam();
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, pullAfter);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    EXPECT_EQ(FirstCalls(pullAfter), Calls());
    // Without its EFI partition's letter the mode ends as a failed making; elsewhere the guard
    // names the lost stick.
    const bool lostLetter = pullAfter == 3;
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, lostLetter ? SeenBox{kMakingFailed, 0x10, TRUE, 10}
                                                               : SeenBox{kStickLost, 0x10, TRUE, 10}},
                BoxesOf(answers.Requests()));
    // The UD writes start fbinst themselves: none may have run.
    EXPECT_EQ(std::string::npos, Journal().find("fbinst.exe")) << Journal();
}

INSTANTIATE_TEST_SUITE_P(EveryToolCall, UsbCompatibleGuardTest, ::testing::Range<size_t>(1, 11));

class UsbIsoGuardTest : public UsbModeGuardTest {};

TEST_P(UsbIsoGuardTest, TheIsoModeNeverStartsTheWriterOnAStickThatIsGone)
{
    const std::vector<std::wstring> wipe = {L"fbinst.exe|(hd1) format --force --raw", L"GDisk.exe|2 /del /all /y"};
    const size_t pullAfter = GetParam();
    // Past the wipe the stick image is still built: that touches no disk.
    const size_t expectedCalls = pullAfter == 1 ? 1 : 5;
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeIsoId, pullAfter);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    const std::vector<std::wstring> calls = Calls();
    ASSERT_EQ(expectedCalls, calls.size());
    for (size_t i = 0; i < std::min<size_t>(2, calls.size()); ++i)
        EXPECT_EQ(wipe[i], calls[i]);
    if (calls.size() == 5)
        EXPECT_EQ(0u, calls[4].find(L"oscdimg.exe|-m -o -u2 -h -bootdata:2#p0,e,b\"")) << Utf8(calls[4]);
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickLost, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(std::string::npos, Journal().find("UltraISO")) << Journal();
}

INSTANTIATE_TEST_SUITE_P(WipeAndImage, UsbIsoGuardTest, ::testing::Values<size_t>(1, 2, 5));
}  // namespace

namespace {
// The step texts of the upper status line: the progress texts of copies, checks and UD writes
// ("已完成", "校验中") left out, a text repeated in a row shown once.
std::vector<std::wstring> StepTexts(const std::vector<std::wstring>& texts)
{
    std::vector<std::wstring> steps;
    for (const std::wstring& text : texts) {
        if (text.empty() || text.find(L"已完成") != std::wstring::npos || text.find(L"校验中") != std::wstring::npos)
            continue;
        if (steps.empty() || steps.back() != text)
            steps.push_back(text);
    }
    return steps;
}

TEST_F(UsbModeGuardTest, TheCompatibleModeShowsEachStepInTheStatusLine)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, 0);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    TakeStatusTexts();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    // Then oscdimg for each PE ISO and fbinst's USB restart.
    EXPECT_EQ(kCompatibleCalls.size() + 3, Calls().size());
    const std::wstring prefix = theApp.m_strOemPrefix.GetString();
    const std::vector<std::wstring> expected = {
        L"正在初始化U盘...",
        L"正在创建UEFI分区，请稍候 . . .",
        L"正在写入EFI引导文件 . . .",
        L"正在创建UD分区，请稍候 . . .",
        L"正在创建数据分区，请稍候 . . .",
        L"正在删除预留的UD分区，请稍候 . . .",
        L"正在执行bootice理顺分区，请稍候 . . .",
        L"正在执行bootice激活数据分区，请稍候 . . .",
        L"正在执行pecmd理顺分区，请稍候 . . .",
        L"正在重建UD分区，请稍候 . . .",
        L"写入UD基础文件",
        L"写入菜单文件",
        L"正在生成" + prefix + L"hx64.iso，请稍候 . . .",
        L"正在复制PE启动文件...",
        L"写入" + prefix + L"hx64.iso",
        L"正在生成" + prefix + L"7x86.iso，请稍候 . . .",
        L"正在复制PE启动文件...",
        L"写入" + prefix + L"7x86.iso",
        L"写入davuzor.img",
        L"正在检测数据分区，请稍候 . . .",
        L"正在设置卷标，请稍候 . . .",
        L"恭喜,启动U盘制作成功",
    };
    // The making's texts follow those of the download check.
    const std::vector<std::wstring> steps = StepTexts(m_upperTexts);
    const auto making = std::find(steps.begin(), steps.end(), expected.front());
    EXPECT_EQ(expected, std::vector<std::wstring>(making, steps.end()));
}
}  // namespace
