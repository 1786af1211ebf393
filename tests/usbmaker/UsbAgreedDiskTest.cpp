// Only the disk the user agreed to is written, even when another stick takes its letter while
// the job runs: the ISO writer is told of the agreed stick as it shows now (and its chosen entry
// must name that stick), the compatible mode's EFI volume is confirmed before its boot files go
// there, and the system image waits for the agreed stick, not for whatever holds its letter.
// What stays off the stick, the user hears of. A stick plugged under a job's question moves the
// list's selection, not the job.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include "tests/usbmaker/SwappedStick.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"
#include "tests/workflow/ChangeAtStatus.h"

using namespace usbpagetest;
using swappedstick::AnswersChangingAt;
using swappedstick::NamesBelow;
using swappedstick::OtherStick;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-agreed"));

const wchar_t kIsoStickWithoutLetter[] =
    L"抱歉,启动U盘制作失败,移动硬盘清空后没有盘符,ISO模式无法写入,请改用\"兼容模式\"或\"极速模式\"重新制作.";

class UsbAgreedDiskTest : public UsbModeGuardTest {
protected:
    std::wstring Description() const { return m_root.Path() + L"\\machine.ini"; }
    std::wstring OtherFolder() const { return m_root.Path() + L"\\other"; }

    // The machine the disk tools read, changed and saved; applied to the program's view too
    // when asked (otherwise only the tools see the change, as after a swap the program has not
    // read yet).
    void ChangeMachine(const std::function<void(SimulatedMachine&)>& change, bool programSees)
    {
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        change(machine);
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        if (programSees)
            ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }

    // oscdimg really builds the stick image; every other tool is only noted, and `atWipe` runs
    // when GDisk's delete-all is called, `atImage` once the image is built.
    void RunImageBuilder(CUsbMaker& page, std::function<void()> atWipe, std::function<void()> atImage)
    {
        m_host->Run([&page] { page.m_ultraIsoTiming = UltraIsoTiming{500, 20, 0, 100}; });
        const ToolRunner real = ProcessToolRunner();
        AnswerCalls(page, [=](const std::wstring& tool, const CString& command, const CString& arguments) {
            if (tool == L"GDisk.exe" && arguments.Find(L"/del /all") >= 0 && atWipe)
                atWipe();
            if (tool != L"oscdimg.exe")
                return 0;
            const int built = real(command, arguments);
            if (atImage)
                atImage();
            return built;
        });
    }

    const SimulatedDisk* DiskOf(int number)
    {
        for (const SimulatedDisk& disk : SimulatedStorage().Machine().disks)
            if (disk.number == number)
                return &disk;
        return nullptr;
    }
};

// A ticked USB hard disk shows no letter once wiped, and a stick plugged meanwhile takes E:, the
// hard disk's letter when the user agreed: the writer is not started at all, and the box says why.
TEST_F(UsbAgreedDiskTest, TheIsoWriterIsNotStartedForAnAgreedDiskWithoutALetter)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeIsoId, 0, L"usb-hdd");
    ::SendMessageW(page.m_btnShowUsbHdd.m_hWnd, BM_CLICK, 0, 0);
    m_host->Settle();
    ASSERT_TRUE(page.m_bShowUsbHdd);
    int rows = 0;
    m_host->Run([&] { rows = page.m_lstUsb.GetCount(); });
    ASSERT_EQ(1, rows);   // the hard disk, listed with the tick
    RunImageBuilder(
        page,
        [this] {
            ChangeMachine(
                [this](SimulatedMachine& machine) {
                    machine.disks[1].partitions.clear();
                    machine.disks.push_back(OtherStick(L"E:", OtherFolder()));
                },
                true);
        },
        nullptr);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kIsoStickWithoutLetter, 0x10, TRUE, 10}},
                BoxesOf(answers.Requests()));
    EXPECT_EQ(std::string::npos, Journal().find("UltraISO")) << Journal();
    // The other stick as it came: one FAT32 volume, no file.
    const SimulatedDisk* other = DiskOf(2);
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(1u, other->partitions.size());
    EXPECT_EQ(L"OTHER", other->partitions[0].label);
    EXPECT_EQ(L"FAT32", other->partitions[0].fileSystem);
    EXPECT_TRUE(NamesBelow(OtherFolder()).empty());
}

// The stick is swapped for an 8 GB one under the same letter once the image is built, after the
// program's last look at the stick: the writer's entry "(E:, 8 GB)" does not name the 16 GB stick
// agreed to, and write is never pressed.
TEST_F(UsbAgreedDiskTest, TheIsoWriterDoesNotWriteAnEntryOfAnotherSize)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeIsoId, 0);
    RunImageBuilder(page, nullptr, [this] {
        ChangeMachine(
            [this](SimulatedMachine& machine) {
                machine.disks.pop_back();
                SimulatedDisk other = OtherStick(L"E:", OtherFolder());
                other.number = 1;
                machine.disks.push_back(other);
            },
            false);
    });
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMakingFailed, 0x10, TRUE, 10}}, BoxesOf(answers.Requests()));
    const std::string journal = Journal();
    EXPECT_NE(std::string::npos, journal.find("UltraISO.exe|event|closed")) << journal;
    EXPECT_EQ(std::string::npos, journal.find("write pressed")) << journal;
    EXPECT_EQ(std::string::npos, journal.find("written")) << journal;
    SimulatedMachine tools;
    std::wstring error;
    ASSERT_TRUE(LoadMachineDescription(Description().c_str(), tools, error)) << Utf8(error);
    ASSERT_EQ(1u, tools.disks.back().partitions.size());
    EXPECT_EQ(L"OTHER", tools.disks.back().partitions[0].label);
    EXPECT_TRUE(NamesBelow(OtherFolder()).empty());
}

// Another stick takes the EFI partition's letter right after it was looked up: the compatible
// mode copies nothing there and touches nothing more.
TEST_F(UsbAgreedDiskTest, TheCompatibleModeCopiesNothingToAVolumeThatIsNoLongerTheSticks)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, 0);
    const std::wstring other = OtherFolder();
    m_host->Run([] { theApp.m_bDebugMode = TRUE; });   // its box tells when the letter was found
    AnswersChangingAt answers(L"查找盘符返回结果:", [other] {
        SimulatedStorage().PullDisk(1);
        std::wstring error;
        EXPECT_TRUE(SimulatedStorage().PlugDisk(OtherStick(L"E:", other), &error)) << Utf8(error);
    });
    Command(page, CUsbMaker::kMakeId);
    const bool ended = SettledWith(page, answers, 2);
    m_host->Run([] { theApp.m_bDebugMode = FALSE; });
    ASSERT_TRUE(ended);
    const std::vector<SeenBox> boxes = BoxesOf(answers.Requests());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(kStickLost, boxes.back().text) << Describe(boxes);
    EXPECT_TRUE(NamesBelow(other).empty()) << Utf8(NamesBelow(other).front());
    const std::vector<std::wstring> calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(L"GDisk.exe|2 /cre /pri /sz:100 /for /q /v:EFI /END /y", calls.back());
    EXPECT_EQ("", Journal());
}

const wchar_t kUpgradeQuestion[] = L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?";

// Two sticks, the second chosen; a third is plugged while the question of a job is open, and the
// list, read again under it, selects its first row.
class UsbThirdStickTest : public UsbAgreedDiskTest {
protected:
    std::wstring Second() const { return m_root.Path() + L"\\second"; }
    std::wstring Third() const { return m_root.Path() + L"\\third"; }

    // The job of the command run with the third stick plugged under its question; the boxes it
    // showed. The making stands in as a mode that formats the agreed stick's first volume.
    std::vector<SeenBox> RunWithThirdStickUnderQuestion(int commandId, const wchar_t* question)
    {
        CUsbMaker& page = OpenFormattingPage();
        const SimulatedDisk secondStick = OtherStick(L"F:", Second());
        SimulatedDisk thirdStick = OtherStick(L"G:", Third());
        thirdStick.number = 3;
        thirdStick.path = L"\\\\?\\usbstor#disk&ven_third&prod_stick_8g#0303#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
        thirdStick.product = "Third Stick 8G";
        thirdStick.signature = 0x5EED0303;
        thirdStick.partitions[0].label = L"THIRD";
        ChangeMachine([&](SimulatedMachine& machine) { machine.disks.push_back(secondStick); }, true);
        m_host->Settle();
        EXPECT_TRUE(scratch::WriteBytes(StickFolder() + L"\\first.txt", "the first stick's file"));
        EXPECT_TRUE(scratch::WriteBytes(Second() + L"\\second.txt", "the second stick's file"));
        EXPECT_TRUE(scratch::WriteBytes(Third() + L"\\third.txt", "the third stick's file"));
        m_onFirst = NamesBelow(StickFolder());

        // The second stick's row chosen, as the user clicks it.
        int chosen = -1;
        m_host->Run([&] {
            for (int row = 0; row < page.m_lstUsb.GetCount(); ++row) {
                CString text;
                page.m_lstUsb.GetText(row, text);
                if (text == secondStick.path.c_str())
                    chosen = row;
            }
            page.m_lstUsb.SetCurSel(chosen);
            page.m_makingStandIn = [this, &page] {
                ++m_seen.runs;
                m_madeDisk = page.m_nDiskNumber.load();
                CString letter;
                if (!page.m_pStickGuard->Confirm(letter))
                    return FALSE;
                page.m_strStickLetter = letter;
                return FormatVolume(*page.m_pStickGuard, letter, PlaceNow(letter), L"FAT32", L"VARNIX");
            };
        });
        EXPECT_GT(chosen, 0);
        int rows = 0, selected = -1;
        AnswersChangingAt answers(question, [&] {
            ChangeMachine([&](SimulatedMachine& machine) { machine.disks.push_back(thirdStick); }, true);
            rows = page.m_lstUsb.GetCount();
            selected = page.m_lstUsb.GetCurSel();
        });
        Command(page, commandId);
        EXPECT_TRUE(SettledWith(page, answers, 2));
        // The list was read again under the question, and its selection left the stick agreed to.
        EXPECT_EQ(3, rows);
        EXPECT_EQ(0, selected);
        m_jobDisk = page.m_nDiskNumber.load();
        return BoxesOf(answers.Requests());
    }

    // The first and the third stick hold what they held.
    void ExpectOtherSticksUntouched()
    {
        EXPECT_EQ(m_onFirst, NamesBelow(StickFolder()));
        EXPECT_EQ("the first stick's file", scratch::ReadBytes(StickFolder() + L"\\first.txt"));
        EXPECT_EQ((std::vector<std::wstring>{L"third.txt"}), NamesBelow(Third()));
        EXPECT_EQ("THIRD", Utf8(LabelOf(3)));
        EXPECT_NE("VARNIX", Utf8(LabelOf(1)));
    }

    // The first volume's label of a disk as the tools left it.
    std::wstring LabelOf(int number)
    {
        SimulatedMachine tools;
        std::wstring error;
        EXPECT_TRUE(LoadMachineDescription(Description().c_str(), tools, error)) << Utf8(error);
        for (const SimulatedDisk& disk : tools.disks)
            if (disk.number == number && !disk.partitions.empty())
                return disk.partitions[0].label;
        return L"";
    }

    std::vector<std::wstring> m_onFirst;
    std::atomic<int> m_madeDisk{-1};
    int m_jobDisk = -1;
};

TEST_F(UsbThirdStickTest, TheMakingIsForTheStickAgreedTo)
{
    const std::vector<SeenBox> boxes = RunWithThirdStickUnderQuestion(CUsbMaker::kMakeId, kMakeQuestion);
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, boxes);
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_EQ(2, m_madeDisk.load());
    const std::string journal = Journal();
    EXPECT_NE(std::string::npos, journal.find("|0|F: /fs:FAT32 /v:VARNIX  /q /x /y")) << journal;
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), '\n')) << journal;
    EXPECT_EQ("VARNIX", Utf8(LabelOf(2)));
    EXPECT_TRUE(NamesBelow(Second()).empty());
    ExpectOtherSticksUntouched();
}

// The upgrade's checks find the second stick no making of ours: what matters here is that they
// looked at it, not at the stick the list selects, and that no stick is called gone or changed.
TEST_F(UsbThirdStickTest, TheUpgradeIsForTheStickAgreedTo)
{
    const std::vector<SeenBox> boxes = RunWithThirdStickUnderQuestion(CUsbMaker::kUpgradeId, kUpgradeQuestion);
    ASSERT_EQ(2u, boxes.size()) << Describe(boxes);
    EXPECT_NE(Utf8(kStickLost), Utf8(boxes.back().text));
    EXPECT_NE(Utf8(kStickSwapped), Utf8(boxes.back().text));
    EXPECT_EQ(2, m_jobDisk);
    EXPECT_EQ((std::vector<std::wstring>{L"second.txt"}), NamesBelow(Second()));
    ExpectOtherSticksUntouched();
}

class UsbAgreedImageTest : public UsbDownloadTest {
protected:
    std::wstring OtherFolder() const { return m_root.Path() + L"\\other"; }

    // A making with the system image against that server, another stick taking the made one's
    // letter once the making waits for the driver; the boxes it showed.
    std::vector<SeenBox> MakeWithStickSwappedBeforeDriver(const wchar_t* server)
    {
        CUsbMaker& page = OpenUsbPage(server);
        const std::wstring other = OtherFolder();
        std::unique_ptr<ChangeAtStatus> swap;
        m_host->Run([&] {
            swap.reset(new ChangeAtStatus(page.m_txtStatusUpper.m_hWnd, kWaitingForDriver, [other] {
                SimulatedStorage().PullDisk(1);
                std::wstring error;
                EXPECT_TRUE(SimulatedStorage().PlugDisk(OtherStick(L"E:", other), &error)) << Utf8(error);
            }));
        });
        ScriptedMessageBoxAnswers answers({IDYES});
        MakeWithImage(page);
        const bool ended = Settled(page, answers, 2);
        m_host->Run([&] { swap.reset(); });
        EXPECT_TRUE(ended);
        return Boxes(answers);
    }
};

// The stick is made, then another one takes its letter while the system image downloads: the
// image and the driver stay off it, and the user hears that the stick changed and neither is on it.
TEST_F(UsbAgreedImageTest, TheImageAndDriverGoOnlyToTheAgreedStick)
{
    CUsbMaker& page = OpenUsbPage(L"slowimage");
    const std::wstring other = m_root.Path() + L"\\other";
    m_host->Run([&page, other] {
        page.m_makingStandIn = [&page, other] {
            page.m_strStickLetter = L"E:";
            SimulatedStorage().PullDisk(1);
            std::wstring error;
            return SimulatedStorage().PlugDisk(OtherStick(L"E:", other), &error) ? TRUE : FALSE;
        };
    });
    ScriptedMessageBoxAnswers answers({IDYES});
    MakeWithImage(page);
    ASSERT_TRUE(Settled(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMadeWithoutImageAndDriver, 0x30, FALSE, 10}}, Boxes(answers));
    EXPECT_TRUE(NamesBelow(other).empty()) << Utf8(NamesBelow(other).front());
}

// The stick is made and the image copied, then another one takes its letter while the driver
// downloads: the driver stays off both, and the user hears that the stick changed and the driver
// is not on it.
TEST_F(UsbAgreedImageTest, ADriverKeptOffAnotherStickIsNoPlainSuccess)
{
    const std::vector<SeenBox> boxes = MakeWithStickSwappedBeforeDriver(L"slowimage");
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMadeWithoutDriver, 0x30, FALSE, 10}}, boxes);
    const CVarnixApp& app = theApp;
    EXPECT_TRUE(::PathFileExistsW(OnStick(L"系统镜像\\" + app.m_arrOsImages[ImageIndex()].fileName).c_str()));
    EXPECT_FALSE(::PathFileExistsW(OnStick(app.m_netdrv.fileName).c_str()));
    EXPECT_TRUE(NamesBelow(OtherFolder()).empty()) << Utf8(NamesBelow(OtherFolder()).front());
}

// No link serves the system image, and another stick takes the made one's letter while the driver
// downloads: the box says the image could not be downloaded (nothing to wait for) and that the
// driver stayed off a changed stick, with what to do about each.
TEST_F(UsbAgreedImageTest, AnImageGivenUpAndADriverKeptOffAnotherStickAreBothTold)
{
    const wchar_t kImageNotDownloadedDriverStickChanged[] =
        L"启动U盘制作成功,但系统镜像没有下载成功,且U盘已被拔出或更换,万能驱动没有复制到U盘.\r\n请插回原U盘后手动把万能驱动复制到"
        L"U盘根目录,系统镜像可稍后重新下载,再复制到U盘的\"系统镜像\"目录.";
    const std::vector<SeenBox> boxes = MakeWithStickSwappedBeforeDriver(L"noimage");
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kImageNotDownloadedDriverStickChanged, 0x30, FALSE, 10}}, boxes);
    const CVarnixApp& app = theApp;
    EXPECT_FALSE(::PathFileExistsW(OnStick(L"系统镜像\\" + app.m_arrOsImages[ImageIndex()].fileName).c_str()));
    EXPECT_FALSE(::PathFileExistsW(OnStick(app.m_netdrv.fileName).c_str()));
    EXPECT_TRUE(NamesBelow(OtherFolder()).empty()) << Utf8(NamesBelow(OtherFolder()).front());
}

}  // namespace
