#pragma once
// Real mouse input on the X display, through xdotool (a Linux program, which Wine starts like
// any other): the events go through the X server, so hover, capture and leave tracking work
// as for a user.
#include <windows.h>

namespace mouse {
bool MoveTo(int x, int y);   // screen coordinates; waits until the cursor is there
bool Press();
bool Release();
bool Click();
// Two clicks within the double-click time.
bool DoubleClick();
// Wheel notches: positive away from the user (up), negative towards the user.
bool Wheel(int notches);
// The centre of a window's client area, in screen coordinates.
POINT CentreOf(HWND hWnd);
}  // namespace mouse
