// A window-less program that starts a tool as the USB maker starts fbinst for a UD write (no
// creation flags, so the tool gets a console of its own; a hidden window) and reads the tool's
// dots as the maker does: AttachConsole to the tool, then the first 20 cells of the console's top
// row through ReadConsoleOutputCharacterW while the tool runs. The tool's command line comes in
// VARNIX_DOTS_COMMAND; it writes "attached=0|1 counts=1,2,... exit=N error=E" (E: AttachConsole's
// last error) to the file VARNIX_DOTS_RECORD.
#include <windows.h>
#include <string>

namespace {
void WriteRecord(const std::wstring& text)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_DOTS_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes(text.begin(), text.end());
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}
}  // namespace

int wmain()
{
    wchar_t command[4096] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_DOTS_COMMAND", command, 4096);
    if (length == 0 || length >= 4096)
        return 2;
    std::wstring commandLine(command, length);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WriteRecord(L"attached=0 counts= exit=start-failed");
        return 1;
    }
    // A reader that still holds a console (under Wine, one inherited from a console program that
    // started it) cannot attach to another: VARNIX_DOTS_FREE_FIRST lets it go first.
    if (::GetEnvironmentVariableW(L"VARNIX_DOTS_FREE_FIRST", nullptr, 0) > 0)
        ::FreeConsole();
    // The tool opens its console once its work has begun.
    bool attached = false;
    DWORD attachError = 0;
    while (!attached && ::WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
        attached = ::AttachConsole(process.dwProcessId) != FALSE;
        attachError = attached ? 0 : ::GetLastError();
    }
    std::wstring counts;
    if (attached) {
        HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        int shown = 0;
        while (::WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
            wchar_t cells[20] = {};
            DWORD read = 0;
            const COORD top = {0, 0};
            if (!::ReadConsoleOutputCharacterW(output, cells, 20, top, &read))
                continue;
            int dots = 0;
            for (DWORD i = 0; i < read; ++i)
                dots += cells[i] == L'.';
            if (dots != shown) {
                shown = dots;
                counts += (counts.empty() ? L"" : L",") + std::to_wstring(dots);
            }
        }
        ::FreeConsole();
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    WriteRecord(L"attached=" + std::to_wstring(attached ? 1 : 0) + L" counts=" + counts +
                L" exit=" + std::to_wstring(exitCode) + L" error=" + std::to_wstring(attachError));
    return 0;
}
