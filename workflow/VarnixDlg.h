#pragma once
// The program's main window: a borderless 920 x 580 window with a skinned header, window and
// mode buttons and eight pages of which one is shown. It switches the pages, answers the
// private messages of the pages and their threads, asks before it closes, watches USB arrivals,
// keeps the machine awake and hides a debug switch.
#include <windows.h>
#include <dbt.h>
#include "classlib/CDialogEx.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"

class COsinfoDlg;
class CbackupDlg;
class COsSelectDlg;
class COsDownloadDlg;
class CRebootDlg;
class CUsbPage;
class CGhostDlg;
class CManualDlg;
class CPageDlg;

class CVarnixDlg : public CDialogEx {
public:
    enum {
        kHeaderId = 10100, kCloseId = 10101, kMinimizeId = 10102, kHelpId = 10103, kHomeId = 10108,
    };

    CVarnixDlg();
    ~CVarnixDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The window closes only through the close button, WM_CLOSE and the private messages.
    void OnOK() override {}
    void OnCancel() override {}

    void SwitchPage(UINT modeId);
    void ShowPage(CDialogEx* page);
    CDialogEx* GetCurrentPage() const { return m_pCurrentPage; }
    UINT GetCurrentMode() const { return m_nCurrentMode; }

    CxSkinButton m_btnMinimize, m_btnClose, m_btnHelp;
    CxSkinButton m_btnModeInstall, m_btnModeUsb, m_btnModeBackup, m_btnModeManual;
    CxSkinButton m_btnHome;

    COsinfoDlg* m_pOsinfoDlg = nullptr;
    CbackupDlg* m_pBackupDlg = nullptr;
    COsSelectDlg* m_pOsSelectDlg = nullptr;
    COsDownloadDlg* m_pOsDownloadDlg = nullptr;
    CRebootDlg* m_pRebootDlg = nullptr;
    CUsbPage* m_pUsbMaker = nullptr;
    CGhostDlg* m_pGhostDlg = nullptr;
    CManualDlg* m_pManualDlg = nullptr;

private:
    // WM_TIMER comes only when nothing else, painting included, waits.
    enum { kCreatePagesTimer = 1 };
    void CreatePage(CDialogEx* page, UINT templateId);
    void CreateRemainingPages();
    static bool NeedsEveryPage(UINT message, LPARAM lParam);
    void CreateControls();
    void CreateSkinButton(CxSkinButton& button, LPCWSTR caption, DWORD style, const RECT& rect, UINT id,
                          const CString& normal, const CString& pressed, const CString& hover);
    void RegisterDeviceNotifications();

    void OnPaint();
    void OnCloseButton();
    LRESULT OnWizardStep(WPARAM pageId, LPARAM next);
    LRESULT OnQueryBackupChoice(WPARAM folder);
    LRESULT OnEnableModeButton(WPARAM button, LPARAM enable);
    LRESULT OnCheckVersion();
    LRESULT OnEnableDeviceWatch();
    LRESULT OnFillOsLists();
    LRESULT OnInitBackupPath();
    LRESULT OnSetupDirLinks();
    LRESULT OnStartDownloadPrepare();
    LRESULT OnStartRebootTask();
    LRESULT OnRebootAndClose();
    LRESULT OnActivateInstance();
    BOOL OnDeviceChange(WPARAM event, LPARAM data);
    void OnLButtonDown(LPARAM point);
    void OnToggleDebugMode(LPARAM point);
    void SetupBackupDirLink();
    void SetupDownloadDirLink();
    // The abandon action of the version check: the notice, the new version's page, the end.
    void AbandonThisVersion();
    // The page whose job keeps the mode busy; null for a mode without one.
    CPageDlg* WorkPage(UINT modeId) const;
    bool IsModeBusy(UINT modeId) const;
    CxSkinButton* ModeButton(UINT modeId);

    CDialogEx* m_pCurrentPage = nullptr;
    CDialogEx* m_pInstallModePage = nullptr;   // the wizard step the install mode shows
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    UINT m_nCurrentMode = 10104;
    CPicStaticCtrl m_picHeader;
    bool m_bAllPagesCreated = false;
    HDEVNOTIFY m_hUsbNotify = nullptr;
    HDEVNOTIFY m_hDiskNotify = nullptr;
};
