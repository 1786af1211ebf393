// "支持移动硬盘" as the user sets it on the page, on a machine whose only USB disk is a 500 GB
// USB hard disk (E:): ticked, the disk is listed and a making goes on with it; the tick removed
// (before the press, or while the making's question is open), every job is refused and the disk
// keeps its volume. The making is stood in for by a format of E:, which the disk tools' journal
// notes, as does every tool the other jobs would run.
#include <gtest/gtest.h>
#include "tests/usbmaker/SwappedStick.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"

using namespace usbpagetest;
using swappedstick::AnswersChangingAt;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-tick"));

const wchar_t kUpgradeQuestion[] = L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?";
const wchar_t kConvertStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试";

enum Untick { kTickKept, kUntickBeforePress, kUntickAtQuestion };

struct TickCase {
    const char* name;
    int id;
    Untick untick;
    std::vector<SeenBox> boxes;
    bool formatted;   // the stand-in of the making formatted the hard disk's volume
};

class UsbHardDiskTickTest : public UsbStickGuardTest, public ::testing::WithParamInterface<TickCase> {
protected:
    void ClickTick(CUsbMaker& page) { ::SendMessageW(page.m_btnShowUsbHdd.m_hWnd, BM_CLICK, 0, 0); }

    int Rows(CUsbMaker& page)
    {
        int rows = 0;
        m_host->Run([&] { rows = page.m_lstUsb.GetCount(); });
        return rows;
    }

    bool MakeEnabled(CUsbMaker& page)
    {
        bool enabled = false;
        m_host->Run([&] { enabled = ::IsWindowEnabled(page.m_btnMake.m_hWnd) != FALSE; });
        return enabled;
    }
};

TEST_P(UsbHardDiskTickTest, TheJobTakesTheHardDiskOnlyWhileTheTickIsShown)
{
    const TickCase& test = GetParam();
    CUsbMaker& page = OpenFormattingPage(nullptr, L"usb-hdd");
    EXPECT_EQ(0, Rows(page));   // not listed without the tick
    ClickTick(page);
    m_host->Settle();
    EXPECT_TRUE(page.m_bShowUsbHdd);
    EXPECT_EQ(BST_CHECKED, page.m_btnShowUsbHdd.GetCheck());
    ASSERT_EQ(1, Rows(page));
    EXPECT_TRUE(MakeEnabled(page));

    if (test.untick == kUntickBeforePress) {
        ClickTick(page);
        m_host->Settle();
        EXPECT_FALSE(page.m_bShowUsbHdd);
        EXPECT_EQ(BST_UNCHECKED, page.m_btnShowUsbHdd.GetCheck());
        EXPECT_EQ(0, Rows(page));
        EXPECT_FALSE(MakeEnabled(page));
    }
    // The tick is clicked while the question waits for its answer, on the page's thread.
    const wchar_t* question = test.id == CUsbMaker::kUpgradeId ? kUpgradeQuestion : kMakeQuestion;
    AnswersChangingAt answers(test.untick == kUntickAtQuestion ? question : L"\x1", [this, &page] {
        ClickTick(page);
    });
    Command(page, test.id);
    ASSERT_TRUE(SettledWith(page, answers, test.boxes.size()));
    m_host->Settle();
    ExpectBoxes(test.boxes, BoxesOf(answers.Requests()));
    const std::string journal = Journal();
    if (test.formatted) {
        EXPECT_NE(std::string::npos, journal.find("|E: /fs:FAT32 /v:VARNIX  /q /x /y")) << journal;
        return;
    }
    EXPECT_EQ("", journal);
    EXPECT_EQ(0, m_seen.runs.load());
    // The hard disk as it was: its one NTFS volume.
    const SimulatedDisk& disk = SimulatedStorage().Machine().disks.back();
    ASSERT_EQ(1u, disk.partitions.size());
    EXPECT_EQ(L"NTFS", disk.partitions[0].fileSystem);
    EXPECT_EQ(L"Portable", disk.partitions[0].label);
}

const SeenBox kMakeAsked{kMakeQuestion, 0x34, FALSE, 10};
const SeenBox kUpgradeAsked{kUpgradeQuestion, 0x34, FALSE, 10};
const SeenBox kRefused{kStickLost, 0x10, TRUE, 10};
// An upgrade never sends the user to a new making, which would erase the stick's files.
const SeenBox kUpgradeRefused{L"U盘识别错误,可能已被拔出,请检测后重新尝试", 0x10, TRUE, 10};
// Removed under the question, the tick no longer allows the hard disk the user was asked about,
// which is still there and still the one agreed to: the box names the tick, not a pulled stick.
const SeenBox kTickRemoved{L"选中的是移动硬盘,请勾选\"支持移动硬盘\"后再试", 0x10, TRUE, 10};

INSTANTIATE_TEST_SUITE_P(
    Jobs, UsbHardDiskTickTest,
    ::testing::Values(
        TickCase{"make_ticked", CUsbMaker::kMakeId, kTickKept, {kMakeAsked, {kMade, 0x40, FALSE, 10}}, true},
        TickCase{"make_unticked", CUsbMaker::kMakeId, kUntickBeforePress, {kMakeAsked, kRefused}, false},
        TickCase{"make_unticked_at_question", CUsbMaker::kMakeId, kUntickAtQuestion, {kMakeAsked, kTickRemoved},
                 false},
        TickCase{"upgrade_unticked", CUsbMaker::kUpgradeId, kUntickBeforePress, {kUpgradeAsked, kUpgradeRefused},
                 false},
        TickCase{"upgrade_unticked_at_question", CUsbMaker::kUpgradeId, kUntickAtQuestion,
                 {kUpgradeAsked, kTickRemoved}, false},
        TickCase{"init_unticked", CUsbMaker::kInitStickId, kUntickBeforePress, {kRefused}, false},
        TickCase{"convert_unticked", CUsbMaker::kConvertId, kUntickBeforePress, {{kConvertStickLost, 0x10, TRUE, 10}},
                 false}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

}  // namespace
