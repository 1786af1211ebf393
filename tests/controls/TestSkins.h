#pragma once
// Skins for the control tests: solid pictures whose colour tells which one a control drew,
// served in place of the resource pack.
#include <windows.h>
#include <string>
#include <vector>

namespace testskins {

// "res/t_btn1.png" to "res/t_btn4.png": the four states of a test button.
constexpr COLORREF kNormal = RGB(220, 40, 40);
constexpr COLORREF kPressed = RGB(40, 170, 40);
constexpr COLORREF kHover = RGB(40, 40, 220);
constexpr COLORREF kDisabled = RGB(128, 128, 128);
// "res/t_pic.png" and the message box icons.
constexpr COLORREF kPicture = RGB(150, 60, 200);
constexpr COLORREF kIcon = RGB(255, 150, 0);
// "res/t_anim.gif": three frames (red, green, blue) with delays 0, 50 ms and 0.

// Puts the test skins in place of the pack (needs GDI+ started).
void Install();
// A PNG of one colour.
std::string MakeSolidPng(int width, int height, COLORREF color);
// The names the controls asked for, as the reader received them.
std::vector<std::wstring> RequestedNames();

}  // namespace testskins
