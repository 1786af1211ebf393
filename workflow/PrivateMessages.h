#pragma once
// The messages by which the pages and their worker threads ask the main window for work that
// only it can do. The page id in wParam of WM_WIZARD_STEP is the sender's template id.
#include <windows.h>

constexpr UINT WM_WIZARD_STEP = WM_USER + 2;            // wParam page id, lParam 1 next / 0 back
constexpr UINT WM_QUERY_BACKUP_CHOICE = WM_USER + 3;    // wParam 0 desktop, 1 documents, 2 favourites
constexpr UINT WM_ENABLE_MODE_BUTTON = WM_USER + 4;     // wParam 2 USB / 3 backup, lParam 0 disable
constexpr UINT WM_CREATE_SHORTCUTS = WM_USER + 5;
constexpr UINT WM_CHECK_VERSION = WM_USER + 6;
constexpr UINT WM_ENABLE_DEVICE_WATCH = WM_USER + 7;
constexpr UINT WM_FILL_OS_LISTS = WM_USER + 8;
constexpr UINT WM_INIT_BACKUP_PATH = WM_USER + 9;
constexpr UINT WM_SETUP_DIR_LINKS = WM_USER + 10;
constexpr UINT WM_START_DOWNLOAD_PREPARE = WM_USER + 11;
constexpr UINT WM_START_REBOOT_TASK = WM_USER + 12;
constexpr UINT WM_REBOOT_AND_CLOSE = WM_USER + 22;

// The mode buttons' ids, which are also the modes.
constexpr UINT kModeInstall = 10104;
constexpr UINT kModeUsb = 10105;
constexpr UINT kModeBackup = 10106;
constexpr UINT kModeManual = 10107;

// Esc and Enter end neither a page nor the main window: every window of the program swallows
// their key-down.
inline BOOL IsSwallowedDialogKey(const MSG* pMsg)
{
    return pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN);
}
