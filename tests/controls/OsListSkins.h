#pragma once
// Solid pictures for the OS lists' skin entries, whose colour tells which one a list drew
// where. Served before the other test skins.
#include <windows.h>

namespace oslistskins {
constexpr COLORREF kWin10 = RGB(0, 120, 215);
constexpr COLORREF kWin8 = RGB(0, 160, 160);
constexpr COLORREF kWin7 = RGB(60, 60, 160);
constexpr COLORREF kXp = RGB(0, 140, 60);
constexpr COLORREF kSuggest = RGB(230, 80, 20);
constexpr COLORREF kBarred = RGB(200, 0, 0);
constexpr COLORREF kCollapsed = RGB(120, 120, 120);
constexpr COLORREF kExpanded = RGB(40, 40, 40);
constexpr COLORREF kHoverPick = RGB(255, 200, 0);
constexpr COLORREF kChosen = RGB(0, 180, 0);
constexpr COLORREF kUsbSelected = RGB(150, 0, 150);
constexpr COLORREF kUsbUnselected = RGB(170, 170, 170);

// Needs GDI+ started and the other test skins installed first.
void Install();
}  // namespace oslistskins
