#pragma once
// The USB maker page. This page holds what the main window reads and calls; its work is built
// with the USB maker issue.
#include <atomic>
#include "workflow/PageDlg.h"

class CUsbMaker : public CPageDlg {
public:
    CUsbMaker();

    void RefreshUsbList();
    void UpdateLocalPeState();
    void FillOsLists();
    // Ends a running download when the user closes the program.
    void StopDownloadTask();

    bool IsBusy() const override { return m_bPageBusy != FALSE; }
    void StopWork() override { StopDownloadTask(); }

    // Set while a job started from the page is under way.
    std::atomic<BOOL> m_bPageBusy{FALSE};
    // How often the USB list was rebuilt (device changes, the system check).
    std::atomic<int> m_nUsbListRefreshes{0};
};
