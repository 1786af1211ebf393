#pragma once
// The step by which the making thread runs an outside disk tool: the step's status text, the
// run (again while it fails, when the step allows more attempts), the pause that gives Windows
// time to see the new layout, and in debug mode a box with the exit code and the arguments.
#include <windows.h>
#include <functional>
#include "classlib/CString.h"
#include "usbmaker/GuardedToolRun.h"

// What a step needs of the page, so that it runs without one in the tests.
class DiskToolHost {
public:
    virtual ~DiskToolHost() = default;
    virtual void SetUpperStatus(const CString& text) = 0;
    virtual bool IsDebugMode() const = 0;
    virtual void ShowBox(const CString& text, UINT type, BOOL autoClose, int seconds) = 0;
    virtual void Pause(DWORD milliseconds) = 0;
};

// The pause after a tool step. The product keeps two seconds; the tests shorten it, and may be
// told when a step of a job has ended (its pause, a write onto the stick): the machine is
// changed there, between two steps.
struct DiskToolTiming {
    DWORD pauseMs = 2000;
    std::function<void(const wchar_t* step)> stepEnded;
};

enum DiskToolPause {
    kPauseBeforeDebugBox,
    kPauseAfterDebugBox,
    kNoPause,
};

struct DiskToolStepForm {
    CString status;          // empty: the status line keeps its text
    CString debugFormat;     // one %d for the exit code, ending in "命令行为:\r\n"; empty: no box
    // Most steps show their box first and then pause; the raw format pauses first.
    DiskToolPause pause = kPauseAfterDebugBox;
    int attempts = 1;        // run again while the exit code is not 0, up to this many runs
};

inline DiskToolStepForm StepForm(const wchar_t* status, const wchar_t* debugFormat,
                                 DiskToolPause pause = kPauseAfterDebugBox, int attempts = 1)
{
    DiskToolStepForm form;
    form.status = status;
    form.debugFormat = debugFormat;
    form.pause = pause;
    form.attempts = attempts;
    return form;
}

class DiskToolStep {
public:
    enum { kDebugBoxType = MB_ICONINFORMATION, kDebugBoxSeconds = 10 };

    explicit DiskToolStep(DiskToolHost& host, ToolRunner runner = ProcessToolRunner(),
                          DiskToolTiming timing = DiskToolTiming());

    // A tool that leaves the stick as it is (or only reads it); stick: the stick it works on.
    ToolRunOutcome Run(const DiskToolStepForm& step, const CString& tool, const CString& arguments,
                       StickGuard* stick = nullptr);
    // A tool that changes the stick: every run is confirmed by the guard first. On a refusal
    // nothing more runs, no box is shown, and the outcome says why; the caller ends the job.
    ToolRunOutcome RunOnStick(const DiskToolStepForm& step, StickGuard& guard, const CString& tool,
                              const std::function<CString(const ConfirmedStick&)>& arguments);

    // The pause of a step, for the steps that pause only on success.
    void Pause();
    const ToolRunner& Runner() const { return m_runner; }

private:
    ToolRunOutcome RunSteps(const DiskToolStepForm& step, const std::function<ToolRunOutcome()>& runOnce);
    void ShowDebugBox(const DiskToolStepForm& step, const ToolRunOutcome& outcome);

    DiskToolHost& m_host;
    ToolRunner m_runner;
    DiskToolTiming m_timing;
};
