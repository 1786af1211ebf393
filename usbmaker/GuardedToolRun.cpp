/*
 * Runs outside tools through a ToolRunner and logs each exit code. RunToolOnStick and
 * RunToolOnVolume first ask the StickGuard to confirm the stick or volume. On a refusal they run
 * nothing and return an outcome with ran false and the guard's refusal. Only after confirmation do
 * they build the arguments from the confirmed value and pass them on to RunTool.
 */
#include "usbmaker/GuardedToolRun.h"
#include "app/MyLog.h"
#include "usbmaker/ToolsAtWork.h"

ToolRunner ProcessToolRunner(std::function<bool()> jobStops, DWORD waitMilliseconds)
{
    return [jobStops, waitMilliseconds](const CString& command, const CString& arguments) {
        // A stop asked before the start skips the process entirely; the -1 it returns also leaves
        // Done false.
        if (jobStops && jobStops()) {
            g_MyLog.Log(1, L"Disk tool not started, the job stops: %s %s", command.GetString(), arguments.GetString());
            return -1;
        }
        ToolWait wait;
        wait.milliseconds = waitMilliseconds;
        wait.stopWaiting = jobStops;
        wait.keepRunning = KeepToolAtWork;
        return RunProcessAndWait(command, arguments, wait);
    };
}

ToolRunOutcome RunTool(const ToolRunner& runner, const CString& command, const CString& arguments, StickGuard* stick)
{
    ToolRunOutcome outcome;
    outcome.arguments = arguments;
    outcome.exitCode = runner(command, arguments);
    outcome.ran = true;
    g_MyLog.Log(1, L"Disk tool %s %s: exit code %d", command.GetString(), arguments.GetString(), outcome.exitCode);
    // RunToolOnStick and RunToolOnVolume always pass their guard here, so STILL_ACTIVE from them
    // always reaches it; a plain RunTool with a null stick tells no guard.
    if (outcome.exitCode == STILL_ACTIVE && stick)
        stick->NoteToolStillRunning();
    return outcome;
}

ToolRunOutcome RunToolOnStick(const ToolRunner& runner, StickGuard& guard, const CString& command,
                              const std::function<CString(const ConfirmedStick&)>& arguments)
{
    const std::optional<ConfirmedStick> stick = guard.Confirm();
    if (!stick) {
        ToolRunOutcome refused;
        refused.refusal = guard.Refusal();
        return refused;
    }
    // The arguments callback runs only after confirmation, so it is given the confirmed disk
    // number.
    return RunTool(runner, command, arguments(*stick), &guard);
}

ToolRunOutcome RunToolOnVolume(const ToolRunner& runner, StickGuard& guard, const CString& volume,
                               const VolumePlace* pinned, const CString& command,
                               const std::function<CString(const ConfirmedVolume&)>& arguments)
{
    const std::optional<ConfirmedVolume> confirmed = guard.ConfirmVolume(volume, pinned);
    if (!confirmed) {
        ToolRunOutcome refused;
        refused.refusal = guard.Refusal();
        return refused;
    }
    return RunTool(runner, command, arguments(*confirmed), &guard);
}
