#pragma once
// Runs a program as its debugger. Until a download folder is chosen the program logs to the
// debugger output only, so this is where a run without a window tells why it stopped.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace machineharness {

struct DebuggedRun {
    bool started = false;
    bool ended = false;      // false: it outlived the time-out and was ended
    DWORD exitCode = 0;
    std::string output;      // the debug strings as sent (the program's ANSI code page)
};

// commandLine is the whole line (program path first); env entries "NAME=value" are set on top
// of this process's environment. Waits up to timeoutMs for the program to end. onStarted, when
// given, receives the process id as soon as the program exists (on the calling thread, which
// then debugs it: what drives the program's windows must run elsewhere).
DebuggedRun RunUnderDebugger(const std::wstring& commandLine, const std::vector<std::wstring>& env,
                             DWORD timeoutMs, const std::function<void(DWORD processId)>& onStarted = nullptr);

}  // namespace machineharness
