#pragma once
// Pictures of windows that the GUI tests keep beside their program, so that anyone can open
// them and look (GDI+ started by the caller).
#include <windows.h>
#include <string>

// The folder of the running test program, with a trailing backslash.
std::wstring TestDir();
// The window's client area as it is drawn now, as a PNG.
bool SaveWindowPng(HWND hWnd, const std::wstring& path);
