/*
 * Runs a volume format or fbinst's MBR restore through the guarded tool runner, and reduces the
 * outcome to a BOOL.
 */
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/SystemToolArguments.h"

BOOL FormatVolume(StickGuard& guard, const CString& volume, const VolumePlace& place, const CString& fileSystem,
                  const CString& label, const ToolRunner& runner)
{
    const ToolRunOutcome outcome = RunToolOnVolume(runner, guard, volume, &place, kFormatCommand,
        [&](const ConfirmedVolume& target) { return FormatArguments(target, fileSystem, label); });
    // A guard refusal leaves ran false, so FALSE covers both a refused run and a non-zero exit.
    return outcome.ran && outcome.exitCode == 0;
}

BOOL FbinstRestoreMbr(CString fbinstPath, StickGuard& guard, const ToolRunner& runner)
{
    const ToolRunOutcome outcome = RunToolOnStick(runner, guard, fbinstPath, FbinstRestoreArguments);
    return outcome.ran && outcome.exitCode == 0;
}
