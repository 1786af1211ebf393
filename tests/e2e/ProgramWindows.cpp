#include "tests/e2e/ProgramWindows.h"
#include <cstring>
#include <vector>
#include "classlib/GdiPlus.h"
#include "tests/support/PngFile.h"

namespace programwindows {

std::wstring Text(HWND window)
{
    wchar_t text[1024] = L"";
    DWORD_PTR copied = 0;
    if (!window || !::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                                          SMTO_ABORTIFHUNG, 2000, &copied))
        return std::wstring();
    return std::wstring(text, copied < 1024 ? copied : 1023);
}

std::wstring ItemText(HWND parent, int id)
{
    return Text(::GetDlgItem(parent, id));
}

bool ItemVisible(HWND parent, int id)
{
    HWND item = ::GetDlgItem(parent, id);
    return item && ::IsWindowVisible(item);
}

bool ItemEnabled(HWND parent, int id)
{
    HWND item = ::GetDlgItem(parent, id);
    return item && ::IsWindowEnabled(item);
}

HWND VisiblePage(HWND mainWindow)
{
    for (HWND child = ::GetWindow(mainWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = L"";
        ::GetClassNameW(child, className, 32);
        if (std::wcscmp(className, L"#32770") == 0 && ::IsWindowVisible(child))
            return child;
    }
    return nullptr;
}

bool SaveWindowShot(HWND window, const std::wstring& path)
{
    // Another test's window must not cover it.
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::Sleep(300);
    RECT rect;
    if (!::GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    const bool saved = testpng::SaveBitmapPng(bitmap, path);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace programwindows
