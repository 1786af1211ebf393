#pragma once
// The page of the USB mode: the machine's USB disks, the four making modes, and every USB job
// of the program, each started on a worker thread behind the busy face. Three faces: the
// selection (list, modes, tool buttons), the OS choice (two image lists behind tab radios, shown
// before a making with a system image) and the busy face (an animation and two status lines).
#include <atomic>
#include "classlib/CString.h"
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "controls/MyRadioButton.h"
#include "controls/MyUsbOsListbox.h"
#include "controls/MyusbListbox.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"
#include "disk/UsbDiskManager.h"
#include "workflow/UsbPage.h"

// The page's faces.
enum UsbPageState { kUsbPageSelection = 1, kUsbPageOsChoice = 2, kUsbPageBusy = 3 };

// How a stick is made.
enum UsbMakeMode { kUsbMakeSmart = 0, kUsbMakeCompatible = 1, kUsbMakeFast = 2, kUsbMakeIso = 3 };

class CUsbMaker : public CUsbPage {
public:
    enum {
        kShowUsbHddId = 1020,
        kMakeId = 10601, kMakeWithOsId = 10602, kUsbOnlyId = 10603, kInitStickId = 10605, kConvertId = 10606,
        kHotkeyId = 10607, kUsbListId = 10608, kLocalPeId = 10609,
        kModeSmartId = 10610, kModeCompatibleId = 10611, kModeFastId = 10612, kModeIsoId = 10613,
        kBootTestId = 10614, kBootTestBiosId = 10615, kBootTestEfiId = 10616, kUpgradeId = 10617,
        kMsdnListId = 10618, kOptimisedListId = 10619, kMsdnTabId = 10620, kOptimisedTabId = 10621,
    };
    // m_nOsTab: which list the OS choice shows.
    enum { kNoOsTab = 0, kMsdnOsTab = 1, kOptimisedOsTab = 2 };

    CUsbMaker();
    ~CUsbMaker() override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // For the main window.
    void RefreshUsbList() override;
    void UpdateLocalPeState() override;
    void FillOsLists() override;
    void StopDownloadTask() override;
    bool IsBusy() const override { return m_bPageBusy != FALSE; }

    // Switches the face; from a worker thread too (the change is made on the page's thread).
    // refresh re-reads the USB list on entering the selection.
    void SetPageState(int state, BOOL refresh);
    // The local-PE button's pictures for the installed state.
    void UpdateLocalPeButton();
    // Every drive letter of the stick selected in the list ("E:F:"); empty when none is.
    CString GetSelectedUsbLetters();

    // The jobs, each the body of a worker thread.
    void CheckDownloads();
    void ToggleLocalPe();
    void InitStick();
    void ConvertToNtfs();

    static unsigned __stdcall InfoCheckThreadProc(void* page);
    static unsigned __stdcall LocalPeThreadProc(void* page);
    static unsigned __stdcall InitStickThreadProc(void* page);
    static unsigned __stdcall ConvertThreadProc(void* page);

    CUsbDiskManager m_usbDiskManager;
    CMyusbListbox m_lstUsb;
    CColorText_Static m_txtUsbCaption;
    CPicStaticCtrl m_picNoUsb;
    CPicStaticCtrl m_picPrompt;
    CxSkinButton m_btnShowUsbHdd;
    BOOL m_bShowUsbHdd = FALSE;
    CxSkinButton m_btnMake, m_btnMakeWithOs, m_btnUsbOnly, m_btnInitStick, m_btnUpgrade, m_btnConvert, m_btnHotkey,
        m_btnLocalPe, m_btnBootTest, m_btnModeSmart, m_btnModeCompatible, m_btnModeFast, m_btnModeIso;
    std::atomic<int> m_nPageState{kUsbPageSelection};
    // No image chosen yet: "制作U盘带系统" then asks for one.
    int m_nUsbOsIndex = -1;
    CMyUsbOsListbox m_lstOptimisedOs, m_lstMsdnOs;
    CMyRadioButton m_radOptimisedTab, m_radMsdnTab;
    int m_nOsTab = kMsdnOsTab;
    BOOL m_bHideOsTabs = FALSE;
    CColorText_Static m_txtStatusUpper, m_txtStatusLower;
    CGIFControl m_gifBusy;
    std::atomic<BOOL> m_bWithSystem{FALSE};
    std::atomic<BOOL> m_bUpgrade{FALSE};
    HANDLE m_hInfoCheckThread = nullptr;
    std::atomic<BOOL> m_bLocalPeMode{FALSE};
    HANDLE m_hLocalPeThread = nullptr;
    std::atomic<int> m_nDiskNumber{-1};
    CString m_strStickLetter;
    std::atomic<BOOL> m_bMaking{FALSE};
    HANDLE m_hInitThread = nullptr, m_hConvertThread = nullptr;
    std::atomic<BOOL> m_bPageBusy{FALSE};
    std::atomic<int> m_nMakeMode{kUsbMakeSmart};
    CString m_strSelectedLetters;
    std::atomic<int> m_nBootFirmware{0};
    std::atomic<BOOL> m_bBootTestRunning{FALSE};

private:
    void CreateControls();
    void OnPaint();
    void ApplyPageState(int state, BOOL refresh);
    void LeaveFace(int state);
    void EnterFace(int state, BOOL refresh);
    void EnableDiskButtons(BOOL enable);
    // Shows the tab radios that "usborder-mask" and its flags ask for.
    void ShowOsTabs();
    CMyUsbOsListbox* ListOfTab(int tab);
    CMyRadioButton* RadioOfTab(int tab);

    // The commands.
    bool OnCommand(UINT id);
    void OnMake();
    void OnMakeWithOs();
    void OnMakeUsbOnly();
    void OnUpgrade();
    void OnLocalPe();
    void OnInitStick();
    void OnConvertNtfs();
    void OnToggleRemovableHdd();
    void OnHotkeyQuery();
    void OnBootTestMenu();
    void OnBootTest(UINT id);
    void OnOsTab(int tab);
    // Busy face, then the job on a new thread.
    void StartJob(unsigned(__stdcall* procedure)(void*), HANDLE& thread);
    // A job that this build cannot do yet: the user is told, and a busy page returns to the
    // selection, as after any failed job.
    void ReportJobNotAvailable();
};
