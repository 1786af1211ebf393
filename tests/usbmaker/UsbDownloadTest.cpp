// The files a making needs, checked and downloaded by the USB maker page in the program's main
// window, on the sample machine with a 16 GB stick (E:), against sample servers that a ctest
// fixture starts, with the program's own download engine. The making procedures themselves are
// stood in for: the stand-in notes when it ran and leaves the stick's letter, so that what the
// making thread does around it (waiting for the system image and the driver, copying them, the
// one closing box) is seen whole.
#include <gtest/gtest.h>
#include "tests/support/LogCapture.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"
#include "tests/workflow/ChangeAtStatus.h"
#include "workflow/VerificationPaths.h"

using namespace usbpagetest;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-work"));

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
    // Not a download to wait for: one to try again later.
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kImageNotDownloaded, 0x30, FALSE, 10}}, Boxes(answers));
    EXPECT_TRUE(Contains(m_lowerTexts, kImageGivenUp)) << Joined(m_lowerTexts);
    const CVarnixApp& app = theApp;
    EXPECT_FALSE(::PathFileExistsW(OnStick(L"系统镜像\\" + app.m_arrOsImages[ImageIndex()].fileName).c_str()));
    EXPECT_EQ(app.m_netdrv.fileSize, FileSize(OnStick(app.m_netdrv.fileName)));   // the driver came next
}

// The making starts with the system image's download and may be over before the list is: here
// the image, given up, is the list's last file, and the step that gives it up is held until the
// making has shown its box and ended. The list's end that follows starts no second making.
TEST_F(UsbDownloadTest, AMakingOverBeforeTheDownloadListEndsIsTheOnlyOne)
{
    CUsbMaker& page = OpenUsbPage(L"noimage");
    LogCapture log;   // after the page, whose opening points the log at the download folder
    std::atomic<bool> held{false};
    std::unique_ptr<ChangeAtStatus> hold;
    m_host->Run([&] {
        theApp.m_netdrv.section.Empty();   // no driver: the given-up image ends the list
        // The give-up releases the making's wait for the image, then says so on the lower line.
        hold.reset(new ChangeAtStatus(page.m_txtStatusLower.m_hWnd, kImageGivenUp, [&] {
            held = AnswerSentMessagesUntil([&] { return m_seen.runs.load() == 1 && !page.m_bMaking; }, 60000);
        }));
    });
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    const bool listEnded =
        WaitFor([&] { return log.Count(std::string("USB page: the download list is settled")) == 1; }, 120000);
    const bool makingAfterListEnd = page.m_bMaking;
    m_host->Run([&] { hold.reset(); });
    ASSERT_TRUE(listEnded) << log.Text();
    ASSERT_TRUE(held);
    ASSERT_FALSE(makingAfterListEnd) << "the list's end started a second making";
    ASSERT_TRUE(Settled(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kImageNotDownloaded, 0x30, FALSE, 10}}, Boxes(answers));
    EXPECT_EQ(1, m_seen.runs.load());
}

// The add-on pack is given up while the PE files come: the stick is made without it, and the last
// box says what it lacks instead of a plain success.
TEST_F(UsbDownloadTest, AnAddOnPackThatNoLinkServesLeavesTheStickWithoutItAndSaysSo)
{
    CUsbMaker& page = OpenUsbPage(L"noaddon");
    ScriptedMessageBoxAnswers answers({IDYES});
    ChooseMode(page, CUsbMaker::kModeIsoId);   // no OS choice: the stick alone
    m_host->Settle();
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(Settled(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMadeWithoutAddOn, 0x30, FALSE, 10}}, Boxes(answers));
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_FALSE(::PathFileExistsW(GetLocalFilePath(theApp.m_pesoft)));
}

TEST_F(UsbDownloadTest, APeFileThatNoLinkServesEndsTheJobBeforeTheStickIsTouched)
{
    CUsbMaker& page = OpenUsbPage(L"nope");
    ScriptedMessageBoxAnswers answers({IDYES});
    ChooseMode(page, CUsbMaker::kModeIsoId);   // no OS choice: the stick alone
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

// Closed while the page checks a large PE file that is not the catalogue's: the check stops at
// once and decides nothing, so the file is neither deleted nor downloaded anew, and the program
// ends within 3 seconds.
TEST_F(UsbDownloadTest, ClosingTheProgramWhileAFileIsCheckedStopsTheCheck)
{
    CUsbMaker& page = OpenUsbPage(L"full");
    const CVarnixApp& app = theApp;
    ASSERT_GT(app.m_arrPeRecords.GetSize(), 0);
    const std::wstring pe = std::wstring(app.m_strDownloadDir) + L"\\" + std::wstring(app.m_arrPeRecords[0].fileName);
    const LONGLONG size = 1536ll << 20;   // seconds of reading
    {
        const HANDLE file = ::CreateFileW(pe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER end;
        end.QuadPart = size;
        ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
    }
    LogCapture log;   // after the system check, which opens the program's own log
    ScriptedMessageBoxAnswers answers({IDYES, IDYES});
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(WaitFor([&] { return page.m_nPageState == kUsbPageOsChoice; }, 10000));
    Command(page, CUsbMaker::kUsbOnlyId);
    ASSERT_TRUE(WaitFor([&] { return page.m_md5.m_bBusy.load() && page.m_md5.m_nBytesDone > 0; }, 20000));
    ::PostMessageW(m_host->Window().m_btnClose.m_hWnd, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return answers.Requests().size() >= 2; }, 10000));
    const DWORD answered = ::GetTickCount();
    EXPECT_TRUE(m_host->WaitForEnd(30000));
    m_host.reset();
    EXPECT_LT(::GetTickCount() - answered, 3000u);
    // The check ended by itself, not cut off by the page's end.
    EXPECT_EQ(0, log.Count(std::string("did not end")));
    EXPECT_EQ(size, static_cast<LONGLONG>(FileSize(pe)));
    EXPECT_EQ(0, m_seen.runs.load());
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
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickSwapped, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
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
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kSystemOnStick, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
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
    if (calls.size() == 5) {
        EXPECT_EQ(0u, calls[4].find(L"oscdimg.exe|-m -o -u2 -h -bootdata:2#p0,e,b\"")) << Utf8(calls[4]);
    }
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kStickLost, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(std::string::npos, Journal().find("UltraISO")) << Journal();
}

INSTANTIATE_TEST_SUITE_P(WipeAndImage, UsbIsoGuardTest, ::testing::Values<size_t>(1, 2, 5));

// A PE ISO that oscdimg could not build is left out of the UD area and named in the log; the
// making goes on without it, as its steps say.
TEST_F(UsbModeGuardTest, APeIsoThatCannotBeBuiltIsLeftOutAndNamedInTheLog)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, 0);
    GiveToolsStickAUdArea();
    // Opened after the page, whose opening points the log at the download folder.
    LogCapture log;
    AnswerCalls(page, [](const std::wstring& tool, const CString&, const CString&) {
        return tool == L"oscdimg.exe" ? 1 : 0;
    });
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    const std::wstring prefix = theApp.m_strOemPrefix.GetString();
    for (const std::wstring& suffix : {L"hx64.iso", L"7x86.iso"}) {
        EXPECT_EQ(1, log.Count(L"PE ISO not built, left out of the UD area: " +
                               std::wstring(theApp.m_strDownloadDir.GetString()) + L"\\" + prefix + suffix))
            << log.Text();
        EXPECT_EQ(std::string::npos, Journal().find(Utf8(prefix + suffix))) << Journal();
    }
}

// The ISO mode's steps as the status line shows them, with oscdimg and the ISO writer really run
// (the other tools recorded): building the image, writing it with the writer's percentage, done.
TEST_F(UsbModeGuardTest, TheIsoModeShowsEachStepAndTheWritersPercentageInTheStatusLine)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeIsoId, 0);
    // The writer really starts here: it is given the time a loaded machine needs to show it.
    m_host->Run([&page] { page.m_ultraIsoTiming = UltraIsoTiming{500, 20, 0, 100}; });
    const ToolRunner real = ProcessToolRunner();
    AnswerCalls(page, [real](const std::wstring& tool, const CString& command, const CString& arguments) {
        return tool == L"oscdimg.exe" ? real(command, arguments) : 0;
    });
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    TakeStatusTexts();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    const std::wstring iso = std::wstring(theApp.m_strOemPrefix.GetString()) + L".iso";
    const std::vector<std::wstring> expected = {
        L"正在初始化U盘...",
        L"开始生成" + iso + L"，请稍候 . . .",
        L"正在释放UD文件...",
        L"正在复制PE启动文件...",
        L"正在生成" + iso + L"，请稍候 . . .",
        L"生成" + iso + L"完成",
        L"开始写入iso镜像...",
        L"恭喜,启动U盘制作成功",
    };
    const std::vector<std::wstring> steps = StepTexts(m_upperTexts);
    const auto making = std::find(steps.begin(), steps.end(), expected.front());
    EXPECT_EQ(expected, std::vector<std::wstring>(making, steps.end()));
    // The writer's percentage, read from its window until it reads 100.00%.
    std::vector<std::wstring> writing;
    for (const std::wstring& text : m_upperTexts)
        if (text.find(L"正在写入ISO镜像,已完成") == 0)
            writing.push_back(text);
    ASSERT_FALSE(writing.empty());
    EXPECT_EQ(L"正在写入ISO镜像,已完成100.00%，请稍候 . . .", writing.back());
}

}  // namespace

namespace {
TEST_F(UsbModeGuardTest, TheCompatibleModeShowsEachStepInTheStatusLine)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, 0);
    GiveToolsStickAUdArea();
    AnswerCalls(page, [](const std::wstring& tool, const CString&, const CString& arguments) {
        LeaveIsoWhereAsked(tool, arguments);
        return 0;
    });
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
