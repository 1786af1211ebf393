/*
 * Finds the popup window of a menu that a given thread shows, by polling that thread's top-level
 * windows for a visible one of the menu class.
 */
#include "tests/controls/MenuWindow.h"

namespace {
BOOL CALLBACK FindVisibleMenu(HWND hWnd, LPARAM lParam)
{
    wchar_t className[16] = L"";
    ::GetClassNameW(hWnd, className, 16);
    if (::IsWindowVisible(hWnd) && lstrcmpW(className, L"#32768") == 0) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND FindMenuWindow(DWORD threadId)
{
    HWND found = nullptr;
    // At most 500 tries, 20 ms apart.
    for (int tries = 0; tries < 500 && !found; ++tries) {
        ::EnumThreadWindows(threadId, FindVisibleMenu, reinterpret_cast<LPARAM>(&found));
        if (!found)
            ::Sleep(20);
    }
    return found;
}
