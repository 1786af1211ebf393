#pragma once
// The backup and restore page. This page holds what the main window reads and calls; its work
// is built with the backup issue.
#include <atomic>
#include "workflow/PageDlg.h"

class CGhostDlg : public CPageDlg {
public:
    CGhostDlg();

    // The default backup folder, once the system check has chosen the download folder.
    void SetDefaultBackupPath();
    // Ends a running download when the user closes the program.
    void StopDownload();

    // 1 while a backup or restore is under way.
    std::atomic<BYTE> m_bBusy{0};
};
