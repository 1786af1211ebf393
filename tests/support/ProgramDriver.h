#pragma once
// Starts a program of the build under test, finds its windows by process id and waits for it.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/ScratchFolder.h"

namespace testsupport {

// The folder of the running test program, with a trailing backslash.
std::wstring TestProgramDir();
// A program built beside the tests: bin\<name>.
std::wstring BuiltProgramPath(const wchar_t* name);

// A new empty folder under the temporary folder; removed with everything in it by the destructor.
using ScratchFolder = scratch::Folder;

class RunningProgram {
public:
    // commandLine is the whole line (program path first); env entries "NAME=value" are set on
    // top of this process's environment.
    RunningProgram(const std::wstring& commandLine, const std::vector<std::wstring>& env = {});
    ~RunningProgram();   // ends the program when it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_process.hProcess != nullptr; }
    DWORD ProcessId() const { return m_process.dwProcessId; }
    // The first visible top-level window of the program, waiting up to timeoutMs. A wait that
    // times out says so to the test's next failure, with the caller's place (tests/support/Waiting.h).
    HWND WaitForVisibleWindow(DWORD timeoutMs, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const;
    // True when the program ended within timeoutMs; exitCode receives its code. A timeoutMs of 0
    // only looks whether it has ended and notes nothing, for a caller's poll.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) const;

private:
    PROCESS_INFORMATION m_process = {};
};

}  // namespace testsupport
