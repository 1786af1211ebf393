#pragma once
// Step 5 of the wizard: the user folders chosen on the folder page are copied into the download
// folder, the PE boot entry becomes the default, the marker and the task file for the installer
// inside WinPE are written and the main window is asked to close and restart Windows.
#include <atomic>
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "workflow/PageDlg.h"
#include "workflow/WizardStepBar.h"

class CRebootDlg : public CPageDlg {
public:
    enum { kStatusId = 10110 };

    CRebootDlg();
    ~CRebootDlg() override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The worker that the main window starts on WM_START_REBOOT_TASK.
    static unsigned __stdcall RebootThreadProc(void* page);
    void RunRebootTask();
    // Copies the files below source into target with their tree; returns the number that failed.
    int BackupFolder(const CString& source, const CString& target, const CString& name);

    const CString& GetStatusText() const { return m_strStatus; }

    HANDLE m_hRebootThread = nullptr;

private:
    void OnPaint();
    void SetStatus(const CString& text);
    void SetAnimation(bool playing);
    // The step stops here: the animation goes and the status says why.
    void ShowFailure(const CString& text);

    int m_nStep = 5;
    WizardStepBar m_stepBar;
    CGIFControl m_gifLoading;
    CColorText_Static m_txtStatus;
    CString m_strStatus;
};
