#pragma once
// The windows of another process, read as a user sees them: texts asked of the controls
// themselves, visibility, the visible page of the main window, and a screenshot of a window as
// the screen shows it.
#include <windows.h>
#include <string>
#include <vector>

namespace programwindows {

// The text of a window, asked with WM_GETTEXT (which crosses processes); empty when it does not
// answer within two seconds.
std::wstring Text(HWND window);
std::wstring ItemText(HWND parent, int id);
bool ItemVisible(HWND parent, int id);
bool ItemEnabled(HWND parent, int id);
// The visible child dialog (page) of a main window, or null.
HWND VisiblePage(HWND mainWindow);
// Brings the window to the top and saves what the screen shows of it as a PNG (GDI+ started by
// the caller).
bool SaveWindowShot(HWND window, const std::wstring& path);
// What the screen shows of a control, pixel by pixel, row after row (its top-level window
// brought to the top and redrawn first); empty when it cannot be read.
std::vector<COLORREF> ItemScreenPixels(HWND parent, int id);

}  // namespace programwindows
