/*
 * Runs the main window: a skinned header with mode radio buttons, and below it one page per mode
 * or install-wizard step, shown one at a time. The constructor makes the page objects.
 * OnInitDialog creates only the system check page's window; a zero-delay timer creates the rest,
 * unless OnMessage first meets a message that NeedsEveryPage lists. OnMessage routes the pages'
 * private messages to handlers that call into the pages. While WorkPage reports the current mode's
 * page busy, a mode switch is refused and a close needs confirming. The destructor deletes the USB
 * page only once its workers have ended.
 */
#include "workflow/VarnixDlg.h"
#include <cstdlib>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/TextUtil.h"
#include "classlib/OffscreenPaint.h"
#include "classlib/SystemErrorText.h"
#include "controls/MyMessageBox.h"
#include "controls/SkinImage.h"
#include "resources/resource.h"
#include "workflow/BackupDlg.h"
#include "workflow/GhostDlg.h"
#include "workflow/LinkOpener.h"
#include "workflow/ManualDlg.h"
#include "workflow/OsDownloadDlg.h"
#include "workflow/OsSelectDlg.h"
#include "workflow/OsinfoDlg.h"
#include "workflow/PrivateMessages.h"
#include "workflow/RebootDlg.h"
#include "workflow/UsbPage.h"

namespace {
// Registered in RegisterDeviceNotifications; arrivals and removals of this interface class reach
// OnDeviceChange.
const GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// In client coordinates; a right double-click inside it toggles debug mode in OnToggleDebugMode.
const RECT kDebugSwitchRect = {850, 40, 910, 100};
// Pages are placed this many pixels down, below the header control, which CreateControls makes
// this tall.
const int kHeaderHeight = 120;

// What the user is told while a mode's job runs: on a switch away, and on the close button.
struct BusyModeTexts {
    UINT modeId;
    LPCWSTR switchNotice;
    LPCWSTR closeQuestion;
};
// FindBusyModeTexts is only reached for a mode IsModeBusy reported busy, and WorkPage limits that
// to these three modes.
const BusyModeTexts kBusyModeTexts[] = {
    {kModeInstall, L"系统下载中,请等待完成", L"确定要取消系统重装任务退出程序吗?"},
    {kModeUsb, L"U盘制作中,请等待完成", L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?"},
    {kModeBackup, L"备份还原任务进行中,请等待完成", L"备份还原任务正在进行中,确定要退出程序吗?"},
};

// Every mode that can be busy has its texts.
const BusyModeTexts* FindBusyModeTexts(UINT modeId)
{
    for (const BusyModeTexts& texts : kBusyModeTexts) {
        if (texts.modeId == modeId)
            return &texts;
    }
    return nullptr;
}

// Asks for WM_DEVICECHANGE notices of this interface class to go to the window. Returns null when
// registration fails.
HDEVNOTIFY RegisterInterfaceNotification(HWND window, const GUID& interfaceClass)
{
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    // The size field must be set to the structure's size, or the registration is refused.
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}
}  // namespace

// Every page object is made here, but their windows are created later by CreatePage.
CVarnixDlg::CVarnixDlg() : CDialogEx(IDD_VARNIX_DIALOG)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_VARNIX), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    m_hSmallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_VARNIX), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
    m_pOsinfoDlg = new COsinfoDlg;
    m_pUsbMaker = CreateUsbMakerPage();
    m_pGhostDlg = new CGhostDlg;
    m_pManualDlg = new CManualDlg;
    m_pBackupDlg = new CbackupDlg;
    m_pOsSelectDlg = new COsSelectDlg;
    m_pOsDownloadDlg = new COsDownloadDlg;
    m_pRebootDlg = new CRebootDlg;
    // Neither the system nor the display may sleep while a reinstall is prepared.
    ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

// The USB page comes last among the pages that may run workers: its deletion depends on
// EndWorkers.
CVarnixDlg::~CVarnixDlg()
{
    delete m_pOsinfoDlg;
    delete m_pBackupDlg;
    delete m_pOsSelectDlg;
    delete m_pOsDownloadDlg;
    delete m_pRebootDlg;
    // A USB worker that outlived its wait still reads its page: the page then ends with the process.
    if (m_pUsbMaker->EndWorkers())
        delete m_pUsbMaker;
    else
        theApp.m_bWorkersLeft = true;
    delete m_pGhostDlg;
    delete m_pManualDlg;
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    if (m_hSmallIcon)
        ::DestroyIcon(m_hSmallIcon);
}

BOOL CVarnixDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
    RegisterDeviceNotifications();
    // The template is visible from the start, so it is placed here rather than centred.
    MoveWindow(0, 0, 920, 580);
    CreateControls();

    // The system check page first, shown at once; the other pages follow once it is painted
    // (their skins cost a start-up most of its time), or sooner when something needs them.
    CreatePage(m_pOsinfoDlg, IDD_OSINFO_PAGE);
    m_pInstallModePage->ShowWindow(SW_SHOW);
    m_pInstallModePage->SetFocus();
    m_pCurrentPage = m_pInstallModePage;
    // A zero-delay timer; WM_TIMER is retrieved only after WM_PAINT, so the first page is painted
    // before the rest are created.
    SetTimer(kCreatePagesTimer, 0);
    return TRUE;
}

void CVarnixDlg::CreatePage(CDialogEx* page, UINT templateId)
{
    page->Create(templateId, this);
    RECT client;
    GetClientRect(&client);
    // Each page fills the client area below the header: at x 0, y 120, full width, and the height
    // less 120.
    page->SetWindowPos(nullptr, client.left, client.top + kHeaderHeight, client.right - client.left,
                       client.bottom - client.top - kHeaderHeight, SWP_NOZORDER);
}

void CVarnixDlg::CreateRemainingPages()
{
    // Both the timer and NeedsEveryPage can call this; the flag makes the second call do nothing.
    if (m_bAllPagesCreated)
        return;
    m_bAllPagesCreated = true;
    // The timer repeats unless killed, so it is killed here whichever path came first.
    KillTimer(kCreatePagesTimer);
    CreatePage(m_pBackupDlg, IDD_BACKUP_PAGE);
    CreatePage(m_pOsSelectDlg, IDD_OSSELECT_PAGE);
    CreatePage(m_pOsDownloadDlg, IDD_OSDOWNLOAD_PAGE);
    CreatePage(m_pRebootDlg, IDD_REBOOT_PAGE);
    CreatePage(m_pUsbMaker, IDD_USBMAKER_PAGE);
    CreatePage(m_pGhostDlg, IDD_GHOST_PAGE);
    CreatePage(m_pManualDlg, IDD_MANUAL_PAGE);
}

// Messages whose handling reaches a page other than the system check (or may show one).
bool CVarnixDlg::NeedsEveryPage(UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_ENABLE_MODE_BUTTON:
        return lParam != 0;   // enabling the USB mode asks its page
    case WM_COMMAND: case WM_DEVICECHANGE: case WM_WIZARD_STEP: case WM_QUERY_BACKUP_CHOICE:
    case WM_ENABLE_DEVICE_WATCH: case WM_FILL_OS_LISTS: case WM_INIT_BACKUP_PATH: case WM_SETUP_DIR_LINKS:
    case WM_START_DOWNLOAD_PREPARE: case WM_START_REBOOT_TASK:
        return true;
    }
    return false;
}

void CVarnixDlg::CreateSkinButton(CxSkinButton& button, LPCWSTR caption, DWORD style, const RECT& rect, UINT id,
                                  const CString& normal, const CString& pressed, const CString& hover)
{
    button.Create(caption, WS_CHILD | WS_VISIBLE | style, rect, this, id);
    button.SetSkin(normal, pressed, hover, L"");
}

void CVarnixDlg::CreateControls()
{
    // Below the buttons that lie on it, and never painting over them.
    m_picHeader.Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, {0, 0, 920, 120}, this, kHeaderId);
    m_picHeader.SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int size = 0;
    // The buffer is allocated by LoadSkinData and released with std::free; a null result leaves
    // the header without an image.
    BYTE* bytes = LoadSkinData(L"res\\header.png", &size);
    if (bytes)
        m_picHeader.SetImage(bytes, size);
    std::free(bytes);
    // Disabled, so that a click on the header reaches the window and drags it.
    m_picHeader.EnableWindow(FALSE);

    CreateSkinButton(m_btnMinimize, L"最小化", BS_PUSHBUTTON, {860, 0, 890, 26}, kMinimizeId, L"res/Min_1.png",
                     L"res/Min_2.png", L"res/Min_3.png");
    CreateSkinButton(m_btnClose, L"关闭", BS_PUSHBUTTON, {890, 0, 920, 26}, kCloseId, L"res/Close_1.png",
                     L"res/Close_2.png", L"res/Close_3.png");
    CreateSkinButton(m_btnHelp, L"帮助", BS_PUSHBUTTON, {782, 0, 860, 26}, kHelpId, L"res/help1.png",
                     L"res/help2.png", L"res/help3.png");
    CreateSkinButton(m_btnModeInstall, L"一键装机", BS_AUTORADIOBUTTON | WS_GROUP, {10, 39, 136, 115}, kModeInstall,
                     L"res/1_Mode1_1.png", L"res/1_Mode1_2.png", L"res/1_Mode1_3.png");
    CreateSkinButton(m_btnModeUsb, L"U盘启动", BS_AUTORADIOBUTTON, {136, 39, 262, 115}, kModeUsb,
                     L"res/1_Mode2_1.png", L"res/1_Mode2_2.png", L"res/1_Mode2_3.png");
    CreateSkinButton(m_btnModeBackup, L"备份还原", BS_AUTORADIOBUTTON, {262, 39, 388, 115}, kModeBackup,
                     L"res/1_Mode3_1.png", L"res/1_Mode3_2.png", L"res/1_Mode3_3.png");
    CreateSkinButton(m_btnModeManual, L"使用教程", BS_AUTORADIOBUTTON, {388, 39, 514, 115}, kModeManual,
                     L"res/1_Mode4_1.png", L"res/1_Mode4_2.png", L"res/1_Mode4_3.png");
    m_btnModeManual.ShowWindow(SW_HIDE);
    // The home button takes the hidden tutorial button's place (and starts a group of its own).
    CreateSkinButton(m_btnHome, L"官方网站", BS_PUSHBUTTON | WS_GROUP, {388, 39, 514, 115}, kHomeId,
                     L"res/home1.png", L"res/home2.png", L"");
    // The install mode starts checked, with the system check as its page.
    m_btnModeInstall.SetCheck(BST_CHECKED);
    m_nCurrentMode = kModeInstall;
    m_pInstallModePage = m_pOsinfoDlg;
}

void CVarnixDlg::RegisterDeviceNotifications()
{
    // A failure leaves the USB list to the system check's refresh and the USB page itself.
    m_hUsbNotify = RegisterInterfaceNotification(m_hWnd, kUsbDeviceInterface);
    m_hDiskNotify = RegisterInterfaceNotification(m_hWnd, kDiskInterface);
}

BOOL CVarnixDlg::PreTranslateMessage(MSG* pMsg)
{
    // A true result keeps the message from being translated and dispatched.
    return IsSwallowedDialogKey(pMsg);
}

bool CVarnixDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The pages are created before the message is handled, so its handler finds their windows.
    if (!m_bAllPagesCreated && NeedsEveryPage(message, lParam))
        CreateRemainingPages();
    // Compared before the switch because the instance message is a variable, not a constant label.
    // The reply returns the same value.
    if (message == g_uInstanceMessage) {
        result = OnActivateInstance();
        return true;
    }
    switch (message) {
    case WM_PAINT:
        // When minimized, only the centred icon is drawn.
        if (IsIconic()) {
            OnPaint();
            return true;
        }
        // The dialog's own painting (its background), with the header and its buttons in one go.
        PaintOffscreen(m_hWnd, [this](HDC dc, const RECT&) {
            SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        });
        result = 0;
        return true;
    case WM_COMMAND:
        // Notifications other than clicks go to the default handling.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kModeInstall: case kModeUsb: case kModeBackup: case kModeManual:
            SwitchPage(LOWORD(wParam));
            return true;
        case kCloseId:
            OnCloseButton();
            return true;
        case kMinimizeId:
            ShowWindow(SW_SHOWMINIMIZED);
            return true;
        case kHelpId:
            OpenLink(theApp.m_strFaqlink);
            return true;
        case kHomeId:
            OpenLink(theApp.m_strHomepagelink);
            return true;
        }
        break;
    case WM_WIZARD_STEP: result = OnWizardStep(wParam, lParam); return true;
    case WM_QUERY_BACKUP_CHOICE: result = OnQueryBackupChoice(wParam); return true;
    case WM_ENABLE_MODE_BUTTON: result = OnEnableModeButton(wParam, lParam); return true;
    case WM_CREATE_SHORTCUTS: theApp.CreateShortcuts(); result = 0; return true;
    case WM_CHECK_VERSION: result = OnCheckVersion(); return true;
    case WM_ENABLE_DEVICE_WATCH: result = OnEnableDeviceWatch(); return true;
    case WM_FILL_OS_LISTS: result = OnFillOsLists(); return true;
    case WM_INIT_BACKUP_PATH: result = OnInitBackupPath(); return true;
    case WM_SETUP_DIR_LINKS: result = OnSetupDirLinks(); return true;
    case WM_START_DOWNLOAD_PREPARE: result = OnStartDownloadPrepare(); return true;
    case WM_START_REBOOT_TASK: result = OnStartRebootTask(); return true;
    case WM_REBOOT_AND_CLOSE: result = OnRebootAndClose(); return true;
    case WM_TIMER:
        // Timers other than the page-creation timer go to the default handling.
        if (wParam != kCreatePagesTimer)
            break;
        CreateRemainingPages();
        result = 0;
        return true;
    case WM_CLOSE:
        // Ends at once, without the question OnCloseButton asks. OnRebootAndClose posts this to
        // close after setting the reboot flag.
        EndDialog(IDCANCEL);
        result = 0;
        return true;
    case WM_DEVICECHANGE:
        result = OnDeviceChange(wParam, lParam);
        return true;
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        result = 0;
        return true;
    case WM_RBUTTONDBLCLK:
        OnToggleDebugMode(lParam);
        break;   // then the default handling
    case WM_DESTROY:
        if (m_hUsbNotify)
            ::UnregisterDeviceNotification(m_hUsbNotify);
        if (m_hDiskNotify)
            ::UnregisterDeviceNotification(m_hDiskNotify);
        // The handles are cleared so that they are never unregistered twice.
        m_hUsbNotify = m_hDiskNotify = nullptr;
        break;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void CVarnixDlg::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(&client);
    // The icon is centred in the client area; +1 rounds an odd difference up.
    const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    if (m_hIcon)
        ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
}

void CVarnixDlg::ShowPage(CDialogEx* page)
{
    // A null page or the page already shown changes nothing.
    if (!page || page == m_pCurrentPage)
        return;
    if (m_pCurrentPage)
        m_pCurrentPage->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    page->SetFocus();
    m_pCurrentPage = page;
}

// Maps the sending page to its wizard step and moves one step forward or back. A "next" from the
// backup page (step 1) shows step 2, the OS select page. Back from step 0 or next from step 4 does
// nothing.
LRESULT CVarnixDlg::OnWizardStep(WPARAM pageId, LPARAM next)
{
    int step;
    switch (pageId) {
    case IDD_OSINFO_PAGE: step = 0; break;
    case IDD_BACKUP_PAGE: step = 1; break;
    case IDD_OSSELECT_PAGE: step = 2; break;
    case IDD_OSDOWNLOAD_PAGE: step = 3; break;
    case IDD_REBOOT_PAGE: step = 4; break;
    default: return 0;
    }
    step += next ? 1 : -1;
    CDialogEx* const steps[] = {m_pOsinfoDlg, m_pBackupDlg, m_pOsSelectDlg, m_pOsDownloadDlg, m_pRebootDlg};
    if (step < 0 || step > 4)
        return 0;
    // The install mode remembers its step, so a return to that mode shows the same page.
    m_pInstallModePage = steps[step];
    ShowPage(m_pInstallModePage);
    return 0;
}

LRESULT CVarnixDlg::OnQueryBackupChoice(WPARAM folder)
{
    return m_pBackupDlg->IsFolderKept(folder) ? BST_CHECKED : BST_UNCHECKED;
}

CxSkinButton* CVarnixDlg::ModeButton(UINT modeId)
{
    switch (modeId) {
    case kModeInstall: return &m_btnModeInstall;
    case kModeUsb: return &m_btnModeUsb;
    case kModeBackup: return &m_btnModeBackup;
    case kModeManual: return &m_btnModeManual;
    }
    return nullptr;
}

LRESULT CVarnixDlg::OnEnableModeButton(WPARAM button, LPARAM enable)
{
    // Button 2 is the USB mode and 3 the backup mode; any nonzero lParam enables, and other
    // numbers are ignored.
    if (button == 2) {
        m_btnModeUsb.EnableWindow(enable != 0);
        if (enable)
            m_pUsbMaker->UpdateLocalPeState();
    } else if (button == 3) {
        m_btnModeBackup.EnableWindow(enable != 0);
    }
    return 0;
}

CPageDlg* CVarnixDlg::WorkPage(UINT modeId) const
{
    switch (modeId) {
    // The install mode counts as busy by the download page alone, whatever wizard page is shown.
    case kModeInstall: return m_pOsDownloadDlg;   // whichever wizard step is shown
    case kModeUsb: return m_pUsbMaker;
    case kModeBackup: return m_pGhostDlg;
    }
    return nullptr;
}

bool CVarnixDlg::IsModeBusy(UINT modeId) const
{
    const CPageDlg* page = WorkPage(modeId);
    return page && page->IsBusy();
}

void CVarnixDlg::SwitchPage(UINT modeId)
{
    if (modeId == m_nCurrentMode)
        return;
    // While the current mode is busy, the clicked radio is reverted and the page stays.
    if (IsModeBusy(m_nCurrentMode)) {
        LPCWSTR notice = FindBusyModeTexts(m_nCurrentMode)->switchNotice;
        // Checking the current mode's radio unchecks the one just clicked.
        CxSkinButton* current = ModeButton(m_nCurrentMode);
        // BM_SETCHECK is sent before and after the notice: the notice box may let the group's
        // posted unchecks run in between.
        current->SendMessage(BM_SETCHECK, TRUE);
        ShowMyMessageBox(notice, 0x40, TRUE, 3);
        // The radio group's unchecks are posted: they land before the current mode is checked again.
        MSG pending;
        while (::PeekMessageW(&pending, nullptr, WM_SKIN_RADIO_UNCHECK, WM_SKIN_RADIO_UNCHECK, PM_REMOVE))
            ::DispatchMessageW(&pending);
        current->SendMessage(BM_SETCHECK, TRUE);
        return;
    }
    CDialogEx* page = nullptr;
    switch (modeId) {
    // The install mode shows its current wizard step, not always the system check page.
    case kModeInstall: page = m_pInstallModePage; break;
    case kModeUsb: page = m_pUsbMaker; break;
    case kModeBackup: page = m_pGhostDlg; break;
    case kModeManual: page = m_pManualDlg; break;
    default: return;
    }
    if (m_pCurrentPage)
        m_pCurrentPage->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    page->SetFocus();
    m_pCurrentPage = page;
    m_nCurrentMode = modeId;
}

void CVarnixDlg::OnCloseButton()
{
    // A busy mode's job is stopped only after a yes to that mode's question. An idle program asks
    // the general question instead.
    if (IsModeBusy(m_nCurrentMode)) {
        if (ShowMyMessageBox(FindBusyModeTexts(m_nCurrentMode)->closeQuestion, 0x24) != IDYES)
            return;
        WorkPage(m_nCurrentMode)->StopWork();
    } else if (ShowMyMessageBox(L"程序正在运行中,确定要退出程序吗?", 0x24) != IDYES) {
        return;
    }
    // The final step stops before its boot entry; one that has begun it finishes first, and its
    // restart then comes with the close.
    if (!m_pRebootDlg->RequestStop())
        m_pRebootDlg->WaitForWorker();
    EndDialog(IDCANCEL);
}

LRESULT CVarnixDlg::OnCheckVersion()
{
    const CVarnixApp& app = theApp;
    if (CompareVersionText(app.m_strUpdateVersion, app.m_strVersion) > 0) {
        // A version listed as faulty is given up even when it is not abandoned as a whole.
        if (app.m_strUpdateError.Find(L"|" + app.m_strVersion + L"|") >= 0) {
            g_MyLog.Log(1, L"version %s is listed as faulty", static_cast<LPCWSTR>(app.m_strVersion));
            AbandonThisVersion();
            return 0;
        }
        // Without the faulty match, both the new-version notice and the abandon check below can
        // apply.
        m_pOsinfoDlg->ShowNewVersionNotice();
    }
    // The current version is abandoned when it is older than the abandon version.
    if (CompareVersionText(app.m_strUpdateAbandon, app.m_strVersion) > 0) {
        g_MyLog.Log(1, L"version %s is abandoned", static_cast<LPCWSTR>(app.m_strVersion));
        AbandonThisVersion();
    }
    return 0;
}

void CVarnixDlg::AbandonThisVersion()
{
    // After the notice, the update link opens and the dialog ends.
    ShowMyMessageBox(L"此版本已废弃,点击确定退出程序并下载新版本!", 0x20, TRUE, 10);
    OpenLink(theApp.m_strUpdateUrl);
    EndDialog(IDCANCEL);
}

LRESULT CVarnixDlg::OnEnableDeviceWatch()
{
    // The flag is set first, so device changes from now on also refresh the list.
    theApp.m_bDeviceWatch = TRUE;
    m_pUsbMaker->RefreshUsbList();
    return 0;
}

LRESULT CVarnixDlg::OnFillOsLists()
{
    m_pOsSelectDlg->FillOsLists();
    m_pUsbMaker->FillOsLists();
    return 0;
}

LRESULT CVarnixDlg::OnInitBackupPath()
{
    m_pGhostDlg->SetDefaultBackupPath();
    return 0;
}

LRESULT CVarnixDlg::OnSetupDirLinks()
{
    SetupBackupDirLink();
    SetupDownloadDirLink();
    return 0;
}

void CVarnixDlg::SetupBackupDirLink()
{
    // The backup folder lives inside the download folder and is created when missing. A failed
    // creation is only logged, and the link is shown all the same.
    theApp.m_strUserBackupDir = theApp.m_strDownloadDir + L"\\用户文件备份目录";
    if (::GetFileAttributesW(theApp.m_strUserBackupDir) == INVALID_FILE_ATTRIBUTES &&
        !::CreateDirectoryW(theApp.m_strUserBackupDir, nullptr))
        g_MyLog.Log(1, L"Could not create %s (%s)", static_cast<LPCWSTR>(theApp.m_strUserBackupDir),
                    SystemErrorText(::GetLastError()).GetString());
    m_pBackupDlg->ShowFolderLink(theApp.m_strUserBackupDir);
}

void CVarnixDlg::SetupDownloadDirLink()
{
    m_pOsDownloadDlg->ShowFolderLink(theApp.m_strDownloadDir);
}

LRESULT CVarnixDlg::OnStartDownloadPrepare()
{
    m_pOsDownloadDlg->StartPreparation();
    return 0;
}

LRESULT CVarnixDlg::OnStartRebootTask()
{
    m_pRebootDlg->StartWorker();
    return 0;
}

LRESULT CVarnixDlg::OnRebootAndClose()
{
    // The flag is read at exit; posting WM_CLOSE lets this handler return before the dialog ends.
    theApp.m_bRebootOnExit = TRUE;
    PostMessage(WM_CLOSE);
    return 0;
}

LRESULT CVarnixDlg::OnActivateInstance()
{
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    SetForegroundWindow();
    // Returning the instance message tells the sender that this window answered.
    return g_uInstanceMessage;
}

BOOL CVarnixDlg::OnDeviceChange(WPARAM event, LPARAM data)
{
    // Until the system check turns the watch on, the USB page has nothing to list against.
    if (!theApp.m_bDeviceWatch)
        return FALSE;
    // Only arrivals and completed removals with a header are read; a volume or device-interface
    // type triggers a USB list refresh.
    if ((event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) && data) {
        const DWORD type = reinterpret_cast<const DEV_BROADCAST_HDR*>(data)->dbch_devicetype;
        if (type == DBT_DEVTYP_VOLUME || type == DBT_DEVTYP_DEVICEINTERFACE)
            m_pUsbMaker->RefreshUsbList();
    }
    // The watch is on, so the change is accepted; TRUE is returned even when no refresh ran.
    return TRUE;
}

void CVarnixDlg::OnLButtonDown(LPARAM point)
{
    // The default handling runs first, then a caption press is posted, so the window moves as if
    // dragged by its title bar.
    DefWindowProc(WM_LBUTTONDOWN, 0, point);
    // A press anywhere on the window (the disabled header too) drags it.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, point);
}

void CVarnixDlg::OnToggleDebugMode(LPARAM point)
{
    // Cast through short so that negative coordinates keep their sign.
    const POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    if (!::PtInRect(&kDebugSwitchRect, at))
        return;
    theApp.m_bDebugMode = !theApp.m_bDebugMode;
    // The toggled state is shown to the user at once.
    ShowMyMessageBox(theApp.m_bDebugMode ? L"已开启调试模式" : L"已关闭调试模式", 0x40);
}
