/*
 * Reads another process's windows as a user sees them: control texts through waiting::WindowText,
 * the visibility and enabled state of dialog items, the visible page of a main window, and screen
 * pixels. Screen reads call ShowOnTop first, so the top-level window is raised and repainted
 * before ScreenBitmap copies the screen rectangle. SaveWindowShot then writes that bitmap as a
 * PNG, while ItemScreenPixels turns it into colours.
 */
#include "tests/e2e/ProgramWindows.h"
#include <cstring>
#include <vector>
#include "classlib/GdiPlus.h"
#include "tests/support/PngFile.h"
#include "tests/support/Waiting.h"

namespace programwindows {

std::wstring Text(HWND window)
{
    return waiting::WindowText(window);
}

std::wstring ItemText(HWND parent, int id)
{
    return Text(::GetDlgItem(parent, id));
}

bool ItemVisible(HWND parent, int id)
{
    HWND item = ::GetDlgItem(parent, id);
    // A missing item (null from GetDlgItem) counts as hidden, not as an error.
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
        // "#32770" is the system dialog class; only direct children are searched, and the first
        // visible one wins.
        if (std::wcscmp(className, L"#32770") == 0 && ::IsWindowVisible(child))
            return child;
    }
    return nullptr;
}

namespace {
// Brings the window's top-level window to the top, so that no other test's window covers it,
// and lets it paint.
void ShowOnTop(HWND window)
{
    HWND root = ::GetAncestor(window, GA_ROOT);
    ::SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::Sleep(300);
}
}  // namespace

using waiting::ScreenBitmap;

bool SaveWindowShot(HWND window, const std::wstring& path)
{
    ShowOnTop(window);
    RECT rect;
    // GetWindowRect gives screen coordinates, which is what ScreenBitmap copies from.
    if (!::GetWindowRect(window, &rect))
        return false;
    HBITMAP bitmap = ScreenBitmap(rect);
    const bool saved = testpng::SaveBitmapPng(bitmap, path);
    ::DeleteObject(bitmap);
    return saved;
}

std::vector<COLORREF> ItemScreenPixels(HWND parent, int id)
{
    HWND item = ::GetDlgItem(parent, id);
    RECT rect;
    // A missing or zero-sized control gives the same empty result as an unreadable one.
    if (!item || !::GetWindowRect(item, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return {};
    ShowOnTop(item);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HBITMAP bitmap = ScreenBitmap(rect);
    BITMAPINFO format = {};
    // The negative height asks for top-down rows, so a 10x4 control yields 40 pixels starting at
    // its top-left.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    std::vector<RGBQUAD> bits(static_cast<size_t>(width) * height);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, bitmap, 0, height, bits.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(bitmap);
    std::vector<COLORREF> pixels;
    // A short read returns nothing rather than a partial image.
    if (rows != height)
        return pixels;
    for (const RGBQUAD& pixel : bits)
        pixels.push_back(RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue));
    return pixels;
}

}  // namespace programwindows
