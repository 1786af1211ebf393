#pragma once
// Step 5 of the wizard: the final preparation and the restart. This page holds what the main
// window calls; its work is built with the final-step issue.
#include "workflow/PageDlg.h"

class CRebootDlg : public CPageDlg {
public:
    CRebootDlg();
    ~CRebootDlg() override;

    // The worker that the main window starts on WM_START_REBOOT_TASK.
    static unsigned __stdcall RebootThreadProc(void* page);
    void RunRebootTask();

    HANDLE m_hRebootThread = nullptr;
};
