// A disk tool that an earlier run of the program left at work (the program was closed under it)
// may still rewrite the stick: every job that writes a stick waits for its end before its first
// step, says so on the upper status line, and then goes on as it would have. A close of the
// program during that wait stops the job at once. The earlier run's tool is a probe process,
// written down as that run would have written it, and not in this run's own list.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
#include "tests/usbmaker/ProbeTool.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"
#include "usbmaker/ToolsAtWorkRecord.h"

using namespace usbpagetest;

namespace {

const auto* const g_tools =
    ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-earlier-run-tools"));

const wchar_t kWaitingForEarlierTool[] = L"上次运行留下的磁盘工具仍在操作U盘,请稍候 . . .";
const wchar_t kUpgradeQuestion[] = L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?";
// The sample stick is no making of ours: the upgrade's own checks refuse it, after the wait.
const wchar_t kNoStickToUpgrade[] = L"抱歉,启动U盘不符合升级条件,请备份重要文件后尝试全新制作";

std::wstring UpperStatus(CUsbMaker& page)
{
    wchar_t text[256] = L"";
    ::GetWindowTextW(page.m_txtStatusUpper.m_hWnd, text, 256);
    return text;
}

class ToolsLeftByEarlierRunTest : public UsbModeGuardTest {
protected:
    void SetUp() override
    {
        UsbModeGuardTest::SetUp();
        ::DeleteFileW(ToolsAtWorkRecordPath());
    }
    void TearDown() override
    {
        UsbModeGuardTest::TearDown();
        ::DeleteFileW(ToolsAtWorkRecordPath());
    }

    // The page's tools recorded as the fixture does; a call made while the earlier run's tool
    // still runs is noted. The recorded oscdimg leaves an image where it is asked to, for the
    // making's UD area.
    void NoteCallsBeside(CUsbMaker& page, const ProbeTool& earlier)
    {
        AnswerCalls(page, [this, &earlier](const std::wstring& tool, const CString&, const CString& arguments) {
            if (earlier.Running())
                m_calledBesideEarlierTool = true;
            LeaveIsoWhereAsked(tool, arguments);
            return 0;
        });
    }

    std::atomic<bool> m_calledBesideEarlierTool{false};
};

struct StickJob {
    const char* name;
    int modeId;
    int commandId;
    // The job's own first step on the status line, and every box of the job.
    const wchar_t* firstStep;
    std::vector<SeenBox> boxes;
};

const std::vector<StickJob> kStickJobs = {
    {"making", CUsbMaker::kModeCompatibleId, CUsbMaker::kMakeId, L"正在初始化U盘...",
     {{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}},
    {"upgrade", CUsbMaker::kModeCompatibleId, CUsbMaker::kUpgradeId, L"开始升级启动U盘，请稍候 . . .",
     {{kUpgradeQuestion, 0x34, FALSE, 10}, {kNoStickToUpgrade, 0x10, FALSE, 10}}},
    {"initialise", CUsbMaker::kModeCompatibleId, CUsbMaker::kInitStickId, L"正在初始化U盘...",
     {{L"恭喜,U盘初始化成功", 0x40, TRUE, 10}}},
    {"convert", CUsbMaker::kModeCompatibleId, CUsbMaker::kConvertId, L"正在检测U盘...",
     {{L"恭喜,U盘转换成功", 0x40, TRUE, 10}}},
};

// The parameter (the fixture's own) is a row of kStickJobs.
class EveryStickJobWaits : public ToolsLeftByEarlierRunTest {};

TEST_P(EveryStickJobWaits, ForTheEarlierRunsToolAndThenGoesOn)
{
    const StickJob& job = kStickJobs[GetParam()];
    CUsbMaker& page = OpenModePage(job.modeId, 0);
    GiveToolsStickAUdArea();
    ProbeTool earlier(L"sleep 120000");
    ASSERT_TRUE(RecordToolAtWork(earlier.Handle()));
    NoteCallsBeside(page, earlier);
    AnswersWithChange answers(nullptr);
    Command(page, job.commandId);

    ASSERT_TRUE(WaitFor([&] { return UpperStatus(page) == kWaitingForEarlierTool; }, 60000))
        << Utf8(UpperStatus(page)) << " " << Describe(BoxesOf(answers.Requests()));
    // Long enough for the job's first tool to start, were it not waiting.
    ::Sleep(1500);
    EXPECT_EQ(kWaitingForEarlierTool, UpperStatus(page));
    EXPECT_TRUE(page.IsBusy());
    EXPECT_TRUE(Calls().empty()) << Joined(Calls());
    EXPECT_EQ("", Journal());

    earlier.End();
    ASSERT_TRUE(SettledWith(page, answers, job.boxes.size()));
    m_host->Settle();
    TakeStatusTexts();
    EXPECT_FALSE(m_calledBesideEarlierTool.load());
    EXPECT_FALSE(Calls().empty());
    ExpectBoxes(job.boxes, BoxesOf(answers.Requests()));
    const std::vector<std::wstring> steps = StepTexts(m_upperTexts);
    const int waiting = IndexOfPrefix(steps, kWaitingForEarlierTool);
    ASSERT_GE(waiting, 0) << Joined(steps);
    ASSERT_LT(static_cast<size_t>(waiting + 1), steps.size()) << Joined(steps);
    EXPECT_EQ(job.firstStep, steps[waiting + 1]) << Joined(steps);
}

INSTANTIATE_TEST_SUITE_P(Jobs, EveryStickJobWaits, ::testing::Range<size_t>(0, kStickJobs.size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kStickJobs[info.param].name);
                         });

// The user closes the program while the job waits: the wait ends at once, not with the tool, and
// the job starts nothing and shows nothing more.
TEST_F(ToolsLeftByEarlierRunTest, AClosedProgramStopsTheWaitAtOnce)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeCompatibleId, 0);
    ProbeTool earlier(L"sleep 120000");
    ASSERT_TRUE(RecordToolAtWork(earlier.Handle()));
    NoteCallsBeside(page, earlier);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kUpgradeId);
    ASSERT_TRUE(WaitFor([&] { return UpperStatus(page) == kWaitingForEarlierTool; }, 60000));

    const DWORD closed = ::GetTickCount();
    m_host->Run([&page] { page.StopWork(); });
    ASSERT_TRUE(WaitFor([&] { return !page.m_bMaking; }, 10000));
    EXPECT_LT(::GetTickCount() - closed, 2000u);
    EXPECT_TRUE(earlier.Running());
    m_host->Settle();
    EXPECT_TRUE(Calls().empty()) << Joined(Calls());
    EXPECT_EQ("", Journal());
    ExpectBoxes({{kUpgradeQuestion, 0x34, FALSE, 10}}, BoxesOf(answers.Requests()));
}

}  // namespace
