/*
 * RunningProgram starts a program with this process's environment plus overrides and registers its
 * process id with the waiting helpers, so that a timeout can be reported. To find a window, it
 * repeatedly enumerates top-level windows until one visible window belongs to that process. On
 * destruction it unregisters the id, ends the program if it still runs and closes both handles.
 */
#include "tests/support/ProgramDriver.h"
#include <shellapi.h>
#include <map>
#include "tests/support/Waiting.h"

namespace testsupport {

std::wstring TestProgramDir()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

std::wstring BuiltProgramPath(const wchar_t* name)
{
    // Test programs live in <build>\tests\<subsystem>\, programs in <build>\bin\.
    return TestProgramDir() + L"..\\..\\bin\\" + name;
}

namespace {
std::wstring BuildEnvironment(const std::vector<std::wstring>& overrides)
{
    std::map<std::wstring, std::wstring> vars;   // case matters little here; keys kept as given
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        std::wstring entry(p);
        // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose name
        // begins with '='. Starting at 1 keeps that '=' as part of the name.
        const size_t eq = entry.find(L'=', 1);
        if (eq != std::wstring::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(block);
    for (const std::wstring& entry : overrides) {
        const size_t eq = entry.find(L'=');
        const std::wstring name = entry.substr(0, eq);
        // The map orders its keys case-sensitively, so every key equal to the override ignoring
        // case is erased first. This way "path=x" replaces "Path" instead of adding a second
        // entry.
        for (auto it = vars.begin(); it != vars.end();) {
            it = _wcsicmp(it->first.c_str(), name.c_str()) == 0 ? vars.erase(it) : std::next(it);
        }
        vars[name] = entry.substr(eq + 1);
    }
    // Each entry ends with a NUL and the block ends with one more NUL, which is the layout
    // CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
    std::wstring result;
    for (const auto& [name, value] : vars)
        result += name + L"=" + value + L'\0';
    result.push_back(L'\0');
    return result;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == search->processId && ::IsWindowVisible(hWnd)) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

RunningProgram::RunningProgram(const std::wstring& commandLine, const std::vector<std::wstring>& env)
{
    // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
    std::wstring line = commandLine;
    std::wstring environment = BuildEnvironment(env);
    STARTUPINFOW startup = {sizeof(startup)};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &startup, &m_process))
        m_process = {};
    else
        waiting::WatchProcess(m_process.dwProcessId);
}

RunningProgram::~RunningProgram()
{
    if (!m_process.hProcess)
        return;
    waiting::ForgetProcess(m_process.dwProcessId);
    // The program is terminated only if it is still running, and then given up to 5 seconds to
    // actually end before its handles are closed.
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, 5000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

HWND RunningProgram::WaitForVisibleWindow(DWORD timeoutMs, const char* file, int line) const
{
    const DWORD start = ::GetTickCount();
    do {
        WindowSearch search = {m_process.dwProcessId, nullptr};
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // The 50 ms wait paces the loop, and it also stops the search early once the program has
        // exited, since no window can appear after that.
        if (::WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0)
            break;
    } while (::GetTickCount() - start < timeoutMs);
    waiting::NoteTimeout("a visible window of the program", ::GetTickCount() - start, file, line);
    return nullptr;
}

bool RunningProgram::WaitForExit(DWORD timeoutMs, DWORD* exitCode, const char* file, int line) const
{
    if (::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        // A look whether it has ended yet is no wait.
        if (timeoutMs > 0)
            waiting::NoteTimeout("the program's end", timeoutMs, file, line);
        return false;
    }
    // exitCode is written only when the program has ended.
    if (exitCode)
        ::GetExitCodeProcess(m_process.hProcess, exitCode);
    return true;
}

}  // namespace testsupport
