#pragma once
// A page's destructor waits for its worker threads, which may be waiting on the page's own
// window thread in a SendMessage: the wait keeps answering sent messages until the thread ends.
#include <windows.h>

// Waits for the thread, closes its handle and clears it; does nothing for a null handle.
void JoinWorkerThread(HANDLE& thread);
// The same, waiting at most that long: false when the thread still runs, whose handle is then
// closed and cleared all the same (the thread goes on; the process's end will end it).
bool JoinWorkerThread(HANDLE& thread, DWORD milliseconds);
