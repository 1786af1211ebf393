// An upgrade stopped at any point comes back. The upgrade of a compatible-made and of a fast-made
// stick, each with a user's files on its data partition, is run through once; then at every step
// of that run (each tool call, pause and single write), and while each tool call is at work, the
// job is stopped: the stick pulled and plugged in again as it was, or the program closed and
// started again. The box of the stop must say what is so (a hidden data partition named, with
// "无损升级" as the way back, and no new making advised); then "无损升级" pressed again, as that
// box advises, must end with the success box and the user's files unchanged under the stick's
// letter.
#include "tests/usbmaker/StickJobSweep.h"

using namespace stickjobsweep;

// A program started again after a close: a page that knows of no close.
struct UsbMakerStartedAgain {
    static void Start(CUsbMaker& page)
    {
        page.m_bClosing = false;
        page.m_md5.m_bStop = false;
    }
};

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-stop"));

const wchar_t kHiddenNamed[] = L"数据分区暂时被隐藏";
const wchar_t kUpgradeNamed[] = L"\"无损升级\"";

enum StopKind { kPullAndPlugAgain, kCloseAndStartAgain };

struct StopCase {
    const char* name;
    SweepJob job;
    StopKind stop;
};

void PrintTo(const StopCase& stop, std::ostream* out)
{
    *out << stop.name;
}

class UsbUpgradeStopSweepTest : public StickJobSweep, public ::testing::WithParamInterface<StopCase> {
protected:
    // The user's own files on the data partition (the stick's letter) before anything is kept.
    void PutUsersFilesOnStick()
    {
        ASSERT_TRUE(::CreateDirectoryW(L"E:\\文档", nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        scratch::WriteBytes(L"E:\\文档\\我的照片.jpg", std::string(300000, '\x5A') + "a user's photo");
        scratch::WriteBytes(L"E:\\工资表.xls", "a user's sheet");
        ASSERT_TRUE(::SetFileAttributesW(L"E:\\工资表.xls", FILE_ATTRIBUTE_READONLY));
    }

    // The agreed stick plugged in again as it was pulled: Windows numbers its partitions afresh
    // in entry order and shows the first entry under the stick's letter.
    void PlugStickInAgain()
    {
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        SimulatedDisk disk = m_changedAway;
        std::sort(disk.partitions.begin(), disk.partitions.end(),
                  [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
        int number = 0;
        for (SimulatedPartition& partition : disk.partitions) {
            partition.number = ++number;
            partition.letter = partition.slot == 0 && !partition.fileSystem.empty() ? L"E:" : L"";
        }
        disk.mediaLetter = number == 0 || disk.partitions.front().slot != 0 ? L"E:" : L"";
        machine.disks.push_back(disk);
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }

    std::string UsersFilesNow() { return Text(Contents(L"E:", true)); }
};

TEST_P(UsbUpgradeStopSweepTest, AStoppedUpgradeComesBackWithTheUsersFiles)
{
    const StopCase& stopCase = GetParam();
    const SweepJob& job = stopCase.job;
    const DWORD started = ::GetTickCount();
    CUsbMaker& page = OpenJob(job, [this] { PutUsersFilesOnStick(); });
    const std::string usersFiles = UsersFilesNow();
    ASSERT_NE(std::string::npos, usersFiles.find(Utf8(L"工资表.xls"))) << usersFiles;

    m_recordStick = true;
    bool answered = false;
    const std::vector<SeenBox> baseline = RunJob(page, job, &answered);
    m_recordStick = false;
    ASSERT_FALSE(baseline.empty());
    ASSERT_TRUE(IsSuccessBox(baseline.back().text)) << Describe(baseline);
    const std::vector<std::wstring> steps = m_steps;
    size_t lastChange = 0;
    for (size_t i = 1; i < m_stickAfterStep.size(); ++i)
        if (m_stickAfterStep[i] != m_stickAfterStep[i - 1])
            lastChange = i;
    ASSERT_GT(lastChange, 0u);

    // Every step up to the last that changed the stick; a close also while each tool is at work.
    struct Point {
        size_t step;
        bool insideTool;
    };
    std::vector<Point> points;
    for (size_t step = 1; step <= lastChange; ++step) {
        points.push_back({step, false});
        if (stopCase.stop == kCloseAndStartAgain && IsToolCall(steps[step - 1]))
            points.push_back({step, true});
    }
    std::cout << stopCase.name << ": " << points.size() << " points of " << steps.size() << " steps\n";

    for (const Point& point : points) {
        const std::string where = (point.insideTool ? "while at work: " : "after step ") + std::to_string(point.step) +
                                  ": " + Utf8(steps[point.step - 1]).substr(0, 100);
        SCOPED_TRACE(std::string(stopCase.stop == kPullAndPlugAgain ? "pulled " : "closed ") + where);
        ASSERT_NO_FATAL_FAILURE(PutMachineBack());
        if (stopCase.stop == kPullAndPlugAgain) {
            m_change = kPullStick;
            m_changeAfter = point.step;
        } else {
            m_atPoint = [&page] { page.StopWork(); };
            (point.insideTool ? m_stopInsideCall : m_changeAfter) = point.step;
        }
        const std::vector<SeenBox> stopped = RunJob(page, job, &answered);
        const bool hidden = DataPartitionHidden(m_changedAway);
        m_changeAfter = m_stopInsideCall = 0;
        m_atPoint = nullptr;
        ASSERT_FALSE(stopped.empty());
        EXPECT_EQ(Utf8(kUpgradeQuestion), Utf8(stopped.front().text));
        if (stopCase.stop == kPullAndPlugAgain) {
            // The box of the stop: what became of the user's files, and the way back.
            ASSERT_EQ(2u, stopped.size()) << Describe(stopped);
            const std::wstring& text = stopped.back().text;
            EXPECT_FALSE(IsSuccessBox(text)) << Describe(stopped);
            EXPECT_EQ(hidden, text.find(kHiddenNamed) != std::wstring::npos) << Describe(stopped);
            if (hidden) {
                EXPECT_NE(std::wstring::npos, text.find(kUpgradeNamed)) << Describe(stopped);
                EXPECT_EQ(std::wstring::npos, text.find(L"制作")) << Describe(stopped);
            }
            ASSERT_NO_FATAL_FAILURE(PlugStickInAgain());
        } else {
            // No box comes after the close.
            EXPECT_EQ(1u, stopped.size()) << Describe(stopped);
            UsbMakerStartedAgain::Start(page);
        }

        // "无损升级" again, as the box says.
        const std::vector<SeenBox> again = RunJob(page, job, &answered);
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(IsSuccessBox(again.back().text)) << "the second upgrade: " << Describe(again);
        EXPECT_EQ(usersFiles, UsersFilesNow());
    }
    ASSERT_NO_FATAL_FAILURE(PutMachineBack());
    std::cout << stopCase.name << ": " << 2 * points.size() + 1 << " runs in " << (::GetTickCount() - started) / 1000
              << " s\n";
}

const SweepJob kUpgradeOfCompatible{"upgrade_ud", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                                    CUsbMaker::kModeCompatibleId};
const SweepJob kUpgradeOfFast{"upgrade_fast", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                              CUsbMaker::kModeFastId};

INSTANTIATE_TEST_SUITE_P(
    EveryUpgradeStop, UsbUpgradeStopSweepTest,
    ::testing::Values(StopCase{"ud_pulled", kUpgradeOfCompatible, kPullAndPlugAgain},
                      StopCase{"ud_closed", kUpgradeOfCompatible, kCloseAndStartAgain},
                      StopCase{"fast_pulled", kUpgradeOfFast, kPullAndPlugAgain},
                      StopCase{"fast_closed", kUpgradeOfFast, kCloseAndStartAgain}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
