// The floor of the start-up bench: the least a dialog program of this toolchain can do before
// its window shows painted. One modal dialog from a template, placed and sized like the main
// window, its background one known colour.
#include <windows.h>

namespace {
const COLORREF kFloorColour = RGB(0x12, 0x34, 0x56);
HBRUSH g_background = nullptr;

INT_PTR CALLBACK FloorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        ::MoveWindow(dialog, 0, 0, 920, 580, FALSE);
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(g_background);
    case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL)
            ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    g_background = ::CreateSolidBrush(kFloorColour);
    const INT_PTR result = ::DialogBoxParamW(instance, MAKEINTRESOURCEW(1), nullptr, FloorDialog, 0);
    ::DeleteObject(g_background);
    return static_cast<int>(result == IDCANCEL ? 0 : 1);
}
