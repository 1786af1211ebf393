#pragma once
// What the main window knows of its USB mode's page. The page itself lives with the USB maker
// (usbmaker/), above the workflow: the main window reaches it only through these calls.
#include "workflow/PageDlg.h"

class CUsbPage : public CPageDlg {
public:
    explicit CUsbPage(UINT nIDTemplate) : CPageDlg(nIDTemplate) {}

    // Re-reads the USB disks: on a device change and when the system check turns the watch on.
    virtual void RefreshUsbList() = 0;
    // Reads whether the local PE is installed: when the USB mode button is enabled.
    virtual void UpdateLocalPeState() = 0;
    // Lists the catalogue's images that can go on a stick: once the catalogue is loaded.
    virtual void FillOsLists() = 0;
    // Ends a running download when the user closes the program.
    virtual void StopDownloadTask() = 0;
    // Stops the job and waits a short while for the page's workers. False when one still runs:
    // it goes on reading the page, which must then live as long as the process.
    virtual bool EndWorkers() = 0;

    void StopWork() override { StopDownloadTask(); }
};

// Made by the USB maker, which every program that shows the main window links.
CUsbPage* CreateUsbMakerPage();
