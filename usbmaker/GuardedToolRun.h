#pragma once
// One run of an outside disk tool, with the guard in front of it when the tool changes the
// stick. A tool that is still running when its wait ends keeps working on the stick, so the
// guard then lets nothing destructive follow it.
#include <functional>
#include "app/util/ProcessUtil.h"
#include "classlib/CString.h"
#include "usbmaker/StickGuard.h"

// Runs a tool (path or command, then the arguments) and gives its exit code as
// RunProcessAndWait does (STILL_ACTIVE when it outlived its wait). The tests put a fake here.
using ToolRunner = std::function<int(const CString& command, const CString& arguments)>;
// RunProcessAndWait with its usual wait. A tool that outlives it is kept among the tools at
// work. Once jobStops says so, no tool starts (-1, as one that cannot) and a running one is left
// to itself at once.
ToolRunner ProcessToolRunner(std::function<bool()> jobStops = nullptr, DWORD waitMilliseconds = kToolWaitMilliseconds);

struct ToolRunOutcome {
    bool ran = false;                      // false: the guard refused and nothing ran
    StickMismatch refusal = kStickMatches;
    int exitCode = -1;
    CString arguments;                     // as the tool got them

    // The tool ran and did what it was asked (a tool still at work has not).
    bool Done() const { return ran && exitCode == 0; }
};

// A tool that does not change the stick; stick (if any) is the one it works on.
ToolRunOutcome RunTool(const ToolRunner& runner, const CString& command, const CString& arguments,
                       StickGuard* stick = nullptr);
// A tool that changes the stick: the guard confirms it, then the arguments are made for it.
ToolRunOutcome RunToolOnStick(const ToolRunner& runner, StickGuard& guard, const CString& command,
                              const std::function<CString(const ConfirmedStick&)>& arguments);
// The same for a tool that works on one of the stick's volumes, pinned to the partition the
// caller checked under that letter (null: any volume of the stick).
ToolRunOutcome RunToolOnVolume(const ToolRunner& runner, StickGuard& guard, const CString& volume,
                               const VolumePlace* pinned, const CString& command,
                               const std::function<CString(const ConfirmedVolume&)>& arguments);
