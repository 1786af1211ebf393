#pragma once
// The popup window of a menu that a thread shows (class "#32768").
#include <windows.h>

// The visible menu window of the thread, waited for up to ten seconds; null when none came.
HWND FindMenuWindow(DWORD threadId);
