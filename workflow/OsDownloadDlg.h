#pragma once
// Step 4 of the wizard: the download of the chosen image and what it needs. This page holds
// what the main window reads and calls; the download itself is built with the download issue.
#include <atomic>
#include "controls/HyperLink.h"
#include "workflow/PageDlg.h"

class COsDownloadDlg : public CPageDlg {
public:
    enum { kIdle = 0, kDownloading = 1, kPaused = 2 };

    COsDownloadDlg();
    ~COsDownloadDlg() override;
    BOOL OnInitDialog() override;

    // The preparation thread that the main window starts on WM_START_DOWNLOAD_PREPARE.
    static unsigned __stdcall PrepareThreadProc(void* page);
    void PrepareTask();
    // Ends a running download when the user closes the program.
    void StopDownload();

    // The page counts as busy while this is kDownloading.
    std::atomic<int> m_nRunState{kIdle};
    HANDLE m_hPrepareThread = nullptr;
    CHyperLink m_linkDownloadDir;
};
