/*
 * Runs one outside tool step. RunSteps sets the status, calls the given run up to the allowed
 * number of attempts, then pauses and shows the debug box in the order the form asks. Run and
 * RunOnStick differ only in the run they hand it: plain, or confirmed by the stick guard.
 */
#include "usbmaker/DiskToolStep.h"

DiskToolStep::DiskToolStep(DiskToolHost& host, ToolRunner runner, DiskToolTiming timing)
    : m_host(host), m_runner(std::move(runner)), m_timing(timing)
{
}

void DiskToolStep::Pause()
{
    m_host.Pause(m_timing.pauseMs);
    if (m_timing.stepEnded)
        m_timing.stepEnded(L"pause");
}

void DiskToolStep::ShowDebugBox(const DiskToolStepForm& step, const ToolRunOutcome& outcome)
{
    if (step.debugFormat.IsEmpty() || !m_host.IsDebugMode())
        return;
    CString text;
    // The format's one %d takes the exit code; the arguments follow after its line break.
    text.Format(step.debugFormat, outcome.exitCode);
    m_host.ShowBox(text + outcome.arguments, kDebugBoxType, FALSE, kDebugBoxSeconds);
}

ToolRunOutcome DiskToolStep::RunSteps(const DiskToolStepForm& step, const std::function<ToolRunOutcome()>& runOnce)
{
    if (!step.status.IsEmpty())
        m_host.SetUpperStatus(step.status);
    ToolRunOutcome outcome;
    // Zero or less still runs once; with 3 attempts and exit codes 5, 5, 0, the loop stops on the
    // third run.
    const int attempts = step.attempts > 0 ? step.attempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        outcome = runOnce();
        // A refused run and a tool still at work on the stick are not retried.
        if (!outcome.ran || outcome.exitCode == 0 || outcome.exitCode == STILL_ACTIVE)
            break;
    }
    if (!outcome.ran)
        return outcome;
    if (step.pause == kPauseBeforeDebugBox)
        Pause();
    ShowDebugBox(step, outcome);
    if (step.pause == kPauseAfterDebugBox)
        Pause();
    return outcome;
}

ToolRunOutcome DiskToolStep::Run(const DiskToolStepForm& step, const CString& tool, const CString& arguments,
                                 StickGuard* stick)
{
    // The lambda captures by reference; RunSteps calls it only while this call lasts.
    return RunSteps(step, [&]() { return RunTool(m_runner, tool, arguments, stick); });
}

ToolRunOutcome DiskToolStep::RunOnStick(const DiskToolStepForm& step, StickGuard& guard, const CString& tool,
                                        const std::function<CString(const ConfirmedStick&)>& arguments)
{
    return RunSteps(step, [&]() { return RunToolOnStick(m_runner, guard, tool, arguments); });
}
