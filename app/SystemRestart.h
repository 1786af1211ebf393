#pragma once
// The one place where the program restarts Windows. The product links SystemRestartWin32.cpp;
// the simulated build and every test link SystemRestartRecorded.cpp, which only records the
// request, since a real restart would end the test machine's session.

// Asks for a plain (not forced) restart; true when the request was accepted or recorded.
// The caller enables the shutdown privilege first.
bool RequestSystemRestart();
