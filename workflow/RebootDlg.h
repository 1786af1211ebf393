#pragma once
// Step 5 of the wizard: the user folders chosen on the folder page are copied into the download
// folder, the PE boot entry becomes the default, the marker and the task file for the installer
// inside WinPE are written and the main window is asked to close and restart Windows.
#include <atomic>
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "workflow/PageDlg.h"
#include "workflow/ThreadJoin.h"
#include "workflow/WizardStepBar.h"

class CRebootDlg : public CPageDlg {
public:
    enum { kStatusId = 10110 };

    CRebootDlg();
    ~CRebootDlg() override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The worker, started when the main window gets WM_START_REBOOT_TASK.
    static unsigned __stdcall RebootThreadProc(void* page);
    void StartWorker();
    void RunRebootTask();
    // Copies the files below source into target with their tree; returns the number that failed.
    int BackupFolder(const CString& source, const CString& target, const CString& name);

    // The program is closing: the worker stops at its next step, and adds no boot entry after
    // that. FALSE when it has already begun the boot entry: from there it finishes and asks for
    // the restart, since an entry without its task file would boot an installer with nothing to do.
    BOOL RequestStop();
    // Waits for the worker, answering what it sends meanwhile.
    void WaitForWorker() { JoinWorkerThread(m_hRebootThread); }

    const CString& GetStatusText() const { return m_strStatus; }
    const CGIFControl& Animation() const { return m_gifLoading; }

    HANDLE m_hRebootThread = nullptr;

private:
    void OnPaint();
    void SetStatus(const CString& text);
    void SetAnimation(bool playing);
    // The step stops here: the animation goes and the status says why.
    void ShowFailure(const CString& text);
    // Asks whether to go on when user files could not be copied; they are lost with the reinstall.
    bool ConfirmLostFiles(int failedCopies);
    // Past this the worker no longer stops: FALSE when a stop came first.
    bool BeginBootEntry();
    bool StopRequested() const { return m_nTaskState == kStopRequested; }

    // One state, so that a stop and the start of the boot entry cannot both win.
    enum TaskState { kCopying, kStopRequested, kAddingBootEntry };
    std::atomic<int> m_nTaskState{kCopying};
    std::atomic<bool> m_bStopWalk{false};   // the folder walk's view of a stop

    int m_nStep = 5;
    WizardStepBar m_stepBar;
    CGIFControl m_gifLoading;
    CColorText_Static m_txtStatus;
    CString m_strStatus;
};
