#pragma once
// Running outside tools: wait for an exit code, or collect what they print.
#include <windows.h>
#include <functional>
#include "classlib/CString.h"

// How long a tool may run before its caller stops waiting (the tool itself is left running).
const DWORD kToolWaitMilliseconds = 300000;

// How a tool starts: its window hidden, or shown when the user debugs the program.
STARTUPINFOW ToolStartupInfo(bool showWindow);

// Runs command, one blank and arguments (no blank when arguments are empty); the window is
// hidden unless theApp.m_bDebugMode. Returns the exit code, -1 when the tool cannot start,
// -2 when its exit code cannot be read, STILL_ACTIVE (259) when it outlives the wait.
int RunProcessAndWait(LPCWSTR command, LPCWSTR arguments, DWORD waitMilliseconds = kToolWaitMilliseconds);

// How a caller waits for a tool beyond a plain time limit.
struct ToolWait {
    DWORD milliseconds = kToolWaitMilliseconds;
    // Asked between short waits: true ends the wait at once (the tool is left running). Not
    // asked before the start: a caller that stops starts nothing.
    std::function<bool()> stopWaiting;
    // A tool left running is handed over here (the receiver closes the handle); else closed.
    std::function<void(HANDLE process)> keepRunning;
};
// RunProcessAndWait with those choices; STILL_ACTIVE also when stopWaiting ended the wait.
int RunProcessAndWait(LPCWSTR command, LPCWSTR arguments, const ToolWait& wait);

// Runs a whole command line with stdout and stderr on one pipe and returns everything printed,
// converted from the thread's ANSI code page; empty when the pipe or the process cannot be made.
// Once the output has ended it waits for the tool as RunProcessAndWait does, logs the command
// line with the exit code, and gives that code in exitCode (-1 when the tool cannot start).
CString RunProcessCaptureOutput(LPCWSTR commandLine, int* exitCode = nullptr);

// Waits two seconds, enables the shutdown privilege and asks Windows for a plain restart.
void RebootSystem();

// The command line as CreateProcessW is given it: the program path at its start is put in
// double quotes when it holds a blank, so "C:\Program Files\x.exe" cannot start C:\Program.exe.
// Exposed for the tests.
CString QuoteLeadingProgramPath(LPCWSTR commandLine);
