// The making thread's tool step: what the user sees (status line, debug box), when it pauses,
// how often the tool runs, and that a refused stick runs nothing.
#include <gtest/gtest.h>
#include "tests/usbmaker/StickMachine.h"
#include "usbmaker/DiskToolStep.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"

using namespace sticktest;

namespace {

// These paths are never opened; they only appear in the recorded run events.
const wchar_t kFbinst[] = L"W:\\tools\\fbinst.exe";
const wchar_t kGDisk[] = L"W:\\tools\\GDisk.exe";

// Notes what the step does to the page, in order, with the tool runs between.
class RecordingHost : public DiskToolHost {
public:
    explicit RecordingHost(bool debugMode) : m_debugMode(debugMode) {}
    // Each host call becomes one line in events, starting with "status", "box", "pause" or "run",
    // so a whole step can be compared in order.
    void SetUpperStatus(const CString& text) override { events.push_back(L"status " + std::wstring(text.GetString())); }
    bool IsDebugMode() const override { return m_debugMode; }
    void ShowBox(const CString& text, UINT type, BOOL autoClose, int seconds) override
    {
        wchar_t head[64];
        // The type is printed in hex, so MB type 0x40 with autoClose FALSE and 10 seconds gives
        // the prefix "box 0x40 0 10 ".
        swprintf(head, 64, L"box 0x%X %d %d ", type, autoClose, seconds);
        events.push_back(head + std::wstring(text.GetString()));
    }
    void Pause(DWORD milliseconds) override { events.push_back(L"pause " + std::to_wstring(milliseconds)); }
    // The runner's calls go into the same list.
    ToolRunner Wrap(FakeToolRunner& runner)
    {
        // The fake's runner is copied into the lambda, but this is captured by pointer, so the
        // host must outlive the returned runner.
        ToolRunner inner = runner.Runner();
        return [this, inner](const CString& command, const CString& arguments) {
            events.push_back(L"run " + std::wstring(command.GetString()) + L" " + arguments.GetString());
            return inner(command, arguments);
        };
    }
    std::vector<std::wstring> events;

private:
    bool m_debugMode;
};

class DiskToolStepTest : public ::testing::Test {
protected:
    // Declared before the guard and so built before it: the stick is disk 1 on this machine, and
    // GDisk therefore receives 2.
    StickMachine m_machine{SystemDiskText() + StickText(1)};
    StickGuard m_guard{StickMachine::IdentityOfDisk(1)};
};

// attempts defaults to 1, so a form built without it runs the tool once whatever the exit code.
DiskToolStepForm Form(LPCWSTR status, LPCWSTR debugFormat, DiskToolPause pause, int attempts = 1)
{
    DiskToolStepForm form;
    form.status = status;
    form.debugFormat = debugFormat;
    form.pause = pause;
    form.attempts = attempts;
    return form;
}

// Each case's expected box text is debugFormat with %d replaced by the exit code 7, followed by
// the arguments, in the order the pause setting dictates.
TEST_F(DiskToolStepTest, ShowsTheStatusRunsPausesAndShowsTheDebugBoxInTheStepsOrder)
{
    struct Case {
        const char* name;
        bool debugMode;
        DiskToolPause pause;
        std::vector<std::wstring> events;
    } cases[] = {
        {"pause, then the box", true, kPauseBeforeDebugBox,
         {L"status 正在创建UEFI分区，请稍候 . . .", L"run W:\\tools\\GDisk.exe 2 /cre /pri /sz:801 /for /q /v:EFI /END /y",
          L"pause 2000", L"box 0x40 0 10 gdisk创建efi分区返回代码为:7,命令行为:\r\n2 /cre /pri /sz:801 /for /q /v:EFI /END /y"}},
        {"the box, then the pause", true, kPauseAfterDebugBox,
         {L"status 正在创建UEFI分区，请稍候 . . .", L"run W:\\tools\\GDisk.exe 2 /cre /pri /sz:801 /for /q /v:EFI /END /y",
          L"box 0x40 0 10 gdisk创建efi分区返回代码为:7,命令行为:\r\n2 /cre /pri /sz:801 /for /q /v:EFI /END /y", L"pause 2000"}},
        {"no pause", true, kNoPause,
         {L"status 正在创建UEFI分区，请稍候 . . .", L"run W:\\tools\\GDisk.exe 2 /cre /pri /sz:801 /for /q /v:EFI /END /y",
          L"box 0x40 0 10 gdisk创建efi分区返回代码为:7,命令行为:\r\n2 /cre /pri /sz:801 /for /q /v:EFI /END /y"}},
        {"no box outside debug mode", false, kPauseBeforeDebugBox,
         {L"status 正在创建UEFI分区，请稍候 . . .", L"run W:\\tools\\GDisk.exe 2 /cre /pri /sz:801 /for /q /v:EFI /END /y",
          L"pause 2000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked inside the loop, so a machine that failed to load stops at the first case under
        // its trace name.
        ASSERT_TRUE(m_machine.Loaded()) << m_machine.Error();
        RecordingHost host(c.debugMode);
        FakeToolRunner runner({7});
        DiskToolStep step(host, host.Wrap(runner));
        const ToolRunOutcome outcome = step.RunOnStick(
            Form(L"正在创建UEFI分区，请稍候 . . .", L"gdisk创建efi分区返回代码为:%d,命令行为:\r\n", c.pause), m_guard, kGDisk,
            [](const ConfirmedStick& stick) { return GDiskCreateEfiArguments(stick, 801); });
        EXPECT_TRUE(outcome.ran);
        EXPECT_EQ(outcome.exitCode, 7);
        EXPECT_EQ(host.events, c.events);
    }
}

// The modes write most steps as "debug text, then pause": that is what a step says unless it
// names its pause (the raw format pauses first).
TEST_F(DiskToolStepTest, AStepThatNamesNoPauseShowsItsDebugBoxBeforeItPauses)
{
    RecordingHost host(true);
    FakeToolRunner runner({0});
    DiskToolStep step(host, host.Wrap(runner));
    // StepForm names no pause, and the expected events show the box first and then a 2000 ms
    // pause.
    step.RunOnStick(StepForm(L"正在执行bootice激活数据分区，请稍候 . . .", L"bootice激活数据分区返回代码为:%d,命令行为:\r\n"),
                    m_guard, L"W:\\tools\\bootice.exe",
                    [](const ConfirmedStick&) { return CString(L"/device=1 /partitions /activate /quiet"); });
    const std::vector<std::wstring> expected = {
        L"status 正在执行bootice激活数据分区，请稍候 . . .",
        L"run W:\\tools\\bootice.exe /device=1 /partitions /activate /quiet",
        L"box 0x40 0 10 bootice激活数据分区返回代码为:0,命令行为:\r\n/device=1 /partitions /activate /quiet",
        L"pause 2000"};
    EXPECT_EQ(expected, host.events);
}

// Each case feeds the runner its exit codes in order: {1,0} runs twice and ends at 0, {1,5} runs
// twice and ends at 5, and STILL_ACTIVE, though nonzero, runs only once.
TEST_F(DiskToolStepTest, RunsAgainOnlyWhileTheToolFailsAndShowsTheLastExitCode)
{
    struct Case {
        std::vector<int> exitCodes;
        size_t runs;
        int lastExitCode;
    } cases[] = {
        {{0}, 1, 0},
        {{1, 0}, 2, 0},
        {{1, 5}, 2, 5},
        {{STILL_ACTIVE}, 1, STILL_ACTIVE},   // never a second tool beside one still at work
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCodes.front());
        // The shared guard is given disk 1's identity again before each case.
        m_guard.Agree(StickMachine::IdentityOfDisk(1));
        RecordingHost host(true);
        FakeToolRunner runner(c.exitCodes);
        // The runner is not wrapped here, so no run events are recorded; runs are counted through
        // Calls instead.
        DiskToolStep step(host, runner.Runner());
        const ToolRunOutcome outcome = step.RunOnStick(
            Form(L"正在初始化U盘...", L"fbinst返回代码:%d,命令行为:\r\n", kPauseBeforeDebugBox, 2), m_guard, kFbinst,
            FbinstWipeArguments);
        EXPECT_EQ(runner.Calls().size(), c.runs);
        EXPECT_EQ(outcome.exitCode, c.lastExitCode);
        // Asserted first so that back below is never called on an empty list.
        ASSERT_FALSE(host.events.empty());
        CString box;
        box.Format(L"box 0x40 0 10 fbinst返回代码:%d,命令行为:\r\n(hd1) format --force --raw", c.lastExitCode);
        EXPECT_EQ(host.events.back(), std::wstring(box.GetString()));
    }
}

TEST_F(DiskToolStepTest, ARefusedStickRunsNothingAndTheStepEndsAtOnce)
{
    RecordingHost host(true);
    FakeToolRunner runner({1});
    // The stick goes while the first attempt runs: the second attempt is refused.
    runner.beforeEachRun = []() { SimulatedStorage().PullDisk(1); };
    DiskToolStep step(host, host.Wrap(runner));
    const ToolRunOutcome outcome = step.RunOnStick(
        Form(L"正在初始化U盘...", L"fbinst返回代码:%d,命令行为:\r\n", kPauseBeforeDebugBox, 2), m_guard, kFbinst,
        FbinstWipeArguments);
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.refusal, kStickGone);
    const std::vector<std::wstring> events = {L"status 正在初始化U盘...",
                                              L"run W:\\tools\\fbinst.exe (hd1) format --force --raw"};
    EXPECT_EQ(host.events, events);

    // The guard stays refused for later steps, so this one records nothing, not even its status
    // line.
    const ToolRunOutcome next = step.RunOnStick(Form(L"", L"gdisk删除分区返回代码为:%d,命令行为:\r\n", kNoPause),
                                                m_guard, kGDisk, GDiskDeleteAllArguments);
    EXPECT_FALSE(next.ran);
    EXPECT_EQ(host.events, events);
}

TEST_F(DiskToolStepTest, AReadingStepRunsWithoutTheGuardAndTheProductPausesTwoSeconds)
{
    RecordingHost host(false);
    FakeToolRunner runner({3});
    DiskToolStep step(host, host.Wrap(runner));
    // Run takes the arguments ready-made and no guard, and it still shows its status before
    // running.
    const ToolRunOutcome outcome =
        step.Run(Form(L"正在释放UD文件...", L"释放UD文件返回代码为:%d,命令行为:\r\n", kNoPause), kFbinst,
                 FbinstExtractArguments(L"D:\\ud.pack", L"boot/*", L"E:"));
    EXPECT_EQ(outcome.exitCode, 3);
    step.Pause();
    // Pause uses the timing the step was built with: the default gives 2000 ms, and pauseMs 5
    // gives "pause 5".
    DiskToolTiming shortened;
    shortened.pauseMs = 5;
    DiskToolStep testStep(host, host.Wrap(runner), shortened);
    testStep.Pause();
    const std::vector<std::wstring> events = {L"status 正在释放UD文件...",
                                              L"run W:\\tools\\fbinst.exe \"D:\\ud.pack\" output \"boot/*\" \"E:/\"",
                                              L"pause 2000", L"pause 5"};
    EXPECT_EQ(host.events, events);
}

}  // namespace
