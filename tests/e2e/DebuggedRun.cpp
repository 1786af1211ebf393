/*
 * Runs a command line as a debugged child process under an environment with overrides applied,
 * collecting the text it sends through debug strings and its exit code. BuildEnvironment prepares
 * the block, RunUnderDebugger drives the debug-event loop, and ReadDebugString copies each string
 * out of the child's memory. The child is registered with waiting::WatchProcess once started and
 * removed with ForgetProcess after it exits. If the timeout passes, the child is terminated and
 * the run is marked as not ended.
 */
#include "tests/e2e/DebuggedRun.h"
#include <cwchar>
#include "tests/support/Waiting.h"

namespace machineharness {
namespace {
// This process's environment with the overrides in place of same-named variables (any case).
std::wstring BuildEnvironment(const std::vector<std::wstring>& overrides)
{
    std::wstring block;
    wchar_t* current = ::GetEnvironmentStringsW();
    // Each entry is a null-terminated "NAME=value" string, and an empty entry marks the end of the
    // block.
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
        bool overridden = false;
        for (const std::wstring& override : overrides) {
            const size_t nameLength = override.find(L'=');
            // The check for '=' at the same offset keeps a prefix from matching. With the override
            // "Path=x", nameLength is 4, and "PATHEXT=..." has 'E' at index 4, so that entry is
            // kept.
            if (_wcsnicmp(entry, override.c_str(), nameLength) == 0 && entry[nameLength] == L'=')
                overridden = true;
        }
        if (!overridden)
            block.append(entry).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(current);
    // The overrides go after the kept entries, so they take the place of the dropped same-named
    // ones.
    for (const std::wstring& override : overrides)
        block.append(override).push_back(L'\0');
    // This second null ends the whole block.
    block.push_back(L'\0');
    return block;
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    // nDebugStringLength counts characters, so wide strings need sizeof(wchar_t) bytes each.
    const size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
    std::vector<char> bytes(static_cast<size_t>(info.nDebugStringLength) * unit);
    SIZE_T read = 0;
    if (bytes.empty() || !::ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read))
        return std::string();
    if (!info.fUnicode)
        return std::string(bytes.data(), strnlen(bytes.data(), read));
    const wchar_t* text = reinterpret_cast<const wchar_t*>(bytes.data());
    const int length = static_cast<int>(wcsnlen(text, read / sizeof(wchar_t)));
    std::string narrow(length * 3, '\0');
    // Three bytes per wide character leave room for the ANSI result. The string is resized to the
    // byte count written, which is 0, and so empty, on failure.
    narrow.resize(::WideCharToMultiByte(CP_ACP, 0, text, length, &narrow[0], length * 3, nullptr, nullptr));
    return narrow;
}
}  // namespace

DebuggedRun RunUnderDebugger(const std::wstring& commandLine, const std::vector<std::wstring>& env,
                             DWORD timeoutMs, const std::function<void(DWORD processId)>& onStarted)
{
    DebuggedRun run;
    std::wstring line = commandLine;
    std::wstring environment = BuildEnvironment(env);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT | DEBUG_ONLY_THIS_PROCESS, &environment[0], nullptr, &startup,
                          &process))
        return run;
    run.started = true;
    waiting::WatchProcess(process.dwProcessId);
    if (onStarted)
        onStarted(process.dwProcessId);

    const DWORD start = ::GetTickCount();
    bool terminated = false;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!::WaitForDebugEvent(&event, 500)) {
            // The child is terminated only once. The loop keeps running until the EXIT_PROCESS
            // event arrives, so the debuggee is always fully drained.
            if (!terminated && ::GetTickCount() - start > timeoutMs) {
                waiting::NoteTimeout("the program's end (it is ended now)", ::GetTickCount() - start);
                ::TerminateProcess(process.hProcess, 1);
                terminated = true;
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        bool exited = false;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // File handles delivered with these events belong to the debugger, and it must close
            // them.
            if (event.u.CreateProcessInfo.hFile)
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            run.output += ReadDebugString(process.hProcess, event.u.DebugString);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The program's own handlers deal with its exceptions, as they would undebugged.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = event.u.ExitProcess.dwExitCode;
            exited = true;
            break;
        default:
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited)
            break;
    }
    // ended is true only if the child exited without being terminated for the timeout.
    run.ended = !terminated;
    waiting::ForgetProcess(process.dwProcessId);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

}  // namespace machineharness
