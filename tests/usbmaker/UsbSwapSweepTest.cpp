// Every job that writes a stick, with its disk tools' stand-ins really run, is first run through
// once; each step it ended (a tool call, a pause, a write onto the stick, a write into the UD area)
// is a point of its own. Then at each point another stick, with a user's files on it, takes the
// agreed stick's disk number and letter, and the job must leave it exactly as it was and end with
// the guard's sentence, never a success box (after a making, a copy of the system image and the
// driver kept off it ends with a box that names the change); the same points with the stick pulled
// instead end without a success box and with the program answering. The points come from the
// job's own run, so a step added to a job is swept too.
#include "tests/usbmaker/StickJobSweep.h"

using namespace stickjobsweep;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-sweep"));

class UsbSwapSweepTest : public StickJobSweep, public ::testing::WithParamInterface<SweepJob> {};

// An upgrade that had put the EFI partition in front says where the user's files are.
const wchar_t kStickSwappedDataHidden[] =
    L"U盘已被更换或重新插入,为保护数据已停止操作.\r\n原U盘的数据分区暂时被隐藏,文件都还在,请插回原U盘后再次点击\"无损升级\",数据分区会先恢复显示";

TEST_P(UsbSwapSweepTest, NoStepWritesOntoAStickThatTookTheAgreedOnesPlace)
{
    const SweepJob& job = GetParam();
    const DWORD started = ::GetTickCount();
    CUsbMaker& page = OpenJob(job);
    const std::wstring question = job.commandId == CUsbMaker::kUpgradeId ? kUpgradeQuestion : kMakeQuestion;

    // The job's own run. After the step that changed the stick last, nothing more is written: the
    // stick is made, and another one in its place later on is none of the job's business.
    std::vector<std::wstring> steps;
    const size_t lastChange = RunBaseline(page, job, steps);
    ASSERT_GT(lastChange, 0u);
    bool answered = false;
    const std::vector<size_t> points = PointsOf(steps, m_stickAfterStep, lastChange);
    std::string table;
    for (size_t point : points)
        table += std::to_string(point) + " " + Utf8(steps[point - 1]).substr(0, 100) + "\n";
    std::cout << job.name << ": " << points.size() << " points of " << steps.size() << " steps\n" << table;

    for (StickChange change : {kSwapStick, kPullStick}) {
        for (size_t point : points) {
            SCOPED_TRACE(std::string(change == kSwapStick ? "swapped" : "pulled") + " after step " +
                         std::to_string(point) + ": " + Utf8(steps[point - 1]));
            ASSERT_NO_FATAL_FAILURE(PutMachineBack());
            m_change = change;
            m_changeAfter = point;
            const std::vector<SeenBox> boxes = RunJob(page, job, &answered);
            m_changeAfter = 0;
            EXPECT_TRUE(answered) << "the program does not answer";
            ASSERT_GE(boxes.size(), 2u) << Describe(boxes);
            EXPECT_EQ(Utf8(question), Utf8(boxes.front().text));
            if (change == kSwapStick) {
                EXPECT_EQ(Text(m_otherBefore), Text(Contents(OtherFolder(), true)));
                EXPECT_EQ(m_otherDiskBefore, OtherDisks());
            }
            EXPECT_FALSE(IsSuccessBox(boxes.back().text)) << Describe(boxes);
            if (job.withImage) {
                // The stick is made; what the change kept off it is named, pulled or swapped.
                const bool imageCopied = std::count(steps.begin(), steps.begin() + point, L"file") > 0;
                EXPECT_EQ(Describe({{imageCopied ? kMadeWithoutDriver : kMadeWithoutImageAndDriver, 0x30, FALSE, 10}}),
                          Describe({boxes.back()}));
            } else if (change == kSwapStick) {
                // A making's stick holds no files of the user's yet, hidden or not.
                const bool hidden = job.commandId == CUsbMaker::kUpgradeId && DataPartitionHidden(m_changedAway);
                EXPECT_EQ(Describe({{hidden ? kStickSwappedDataHidden : kStickSwapped, 0x10, !hidden, 10}}),
                          Describe({boxes.back()}));
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(PutMachineBack());
    std::cout << job.name << ": " << 2 * points.size() + 1 << " runs in " << (::GetTickCount() - started) / 1000 << " s\n";
}

INSTANTIATE_TEST_SUITE_P(
    EveryStickJob, UsbSwapSweepTest,
    ::testing::Values(
        SweepJob{"compatible", L"usb-stick", CUsbMaker::kModeCompatibleId, CUsbMaker::kMakeId, false},
        SweepJob{"fast", L"usb-stick", CUsbMaker::kModeFastId, CUsbMaker::kMakeId, false},
        SweepJob{"iso", L"usb-stick", CUsbMaker::kModeIsoId, CUsbMaker::kMakeId, false},
        // The upgrade of a stick with a UD area (compatible) and of one without (fast).
        SweepJob{"upgrade_ud", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                 CUsbMaker::kModeCompatibleId},
        SweepJob{"upgrade_fast", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                 CUsbMaker::kModeFastId},
        SweepJob{"image_and_driver", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kMakeId, true}),
    [](const ::testing::TestParamInfo<SweepJob>& info) { return std::string(info.param.name); });

}  // namespace
