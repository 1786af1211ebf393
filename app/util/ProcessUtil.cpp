// Outside tools: start, wait, capture; and the restart at the end of the program.
#include "app/util/ProcessUtil.h"
#include <string>
#include "app/MyLog.h"
#include "app/SystemRestart.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool NamesExistingFile(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsWithExe(const CString& path)
{
    return path.GetLength() >= 4 && path.Right(4).CompareNoCase(L".exe") == 0;
}

// Closes a handle once, whoever returns first.
class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle = nullptr) : m_handle(handle) {}
    ~HandleCloser() { Close(); }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    void Close()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
        m_handle = nullptr;
    }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

CString AnsiToWide(const std::string& bytes)
{
    CString text;
    if (bytes.empty())
        return text;
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                             nullptr, 0);
    if (length <= 0)
        return text;
    wchar_t* buffer = text.GetBuffer(length);
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), buffer, length);
    text.ReleaseBuffer(length);
    return text;
}

// Returns ERROR_SUCCESS or the error of the step that failed.
DWORD EnableShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return ::GetLastError();
    HandleCloser tokenCloser(token);
    TOKEN_PRIVILEGES privileges = {};
    if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        return ::GetLastError();
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Succeeds with ERROR_NOT_ALL_ASSIGNED when the privilege was not granted.
    if (!::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
        return ::GetLastError();
    return ::GetLastError();
}

// Waits for the tool in short steps, so that a caller that stops hears of it at once.
DWORD WaitForToolEnd(HANDLE process, const ToolWait& wait)
{
    if (!wait.stopWaiting)
        return ::WaitForSingleObject(process, wait.milliseconds);
    const DWORD kStepMs = 50;
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD waited = ::GetTickCount() - start;
        if (wait.milliseconds != INFINITE && waited >= wait.milliseconds)
            return WAIT_TIMEOUT;
        DWORD step = kStepMs;
        if (wait.milliseconds != INFINITE && wait.milliseconds - waited < step)
            step = wait.milliseconds - waited;
        if (::WaitForSingleObject(process, step) != WAIT_TIMEOUT)
            return WAIT_OBJECT_0;
        if (wait.stopWaiting())
            return WAIT_TIMEOUT;
    }
}

// The one log line of a tool run: its command line and how it ended. Returns the exit code,
// -2 when it cannot be read, STILL_ACTIVE when the tool outlives the wait (it is left running).
int WaitForTool(HANDLE process, const CString& commandLine, const ToolWait& wait)
{
    const DWORD started = ::GetTickCount();
    const DWORD waited = WaitForToolEnd(process, wait);
    DWORD exitCode = 0;
    const int result = ::GetExitCodeProcess(process, &exitCode) ? static_cast<int>(exitCode) : -2;
    if (waited == WAIT_TIMEOUT)
        g_MyLog.Log(1, L"%s still running after %lu ms; left running", static_cast<LPCWSTR>(commandLine),
                    ::GetTickCount() - started);
    else
        g_MyLog.Log(1, L"%s exited with %d", static_cast<LPCWSTR>(commandLine), result);
    return waited == WAIT_TIMEOUT ? static_cast<int>(STILL_ACTIVE) : result;
}

}  // namespace

// Callers pass either a tool path (which may sit in a folder with blanks) or a command that
// carries its own switches, such as "cmd.exe /C". So the program path is the longest text
// before a blank (or the whole line) that names an existing file; failing that, the shortest
// one ending in ".exe" (a missing tool must fail to start, not start a neighbour). Without
// either the line is left alone.
CString QuoteLeadingProgramPath(LPCWSTR commandLine)
{
    const CString line(commandLine ? commandLine : L"");
    if (line.IsEmpty() || line[0] == L'"')
        return line;

    int programLength = -1;
    int firstExeLength = -1;
    const int length = line.GetLength();
    for (int end = 1; end <= length; ++end) {
        if (end < length && !IsBlank(line[end]))
            continue;
        const CString candidate = line.Left(end);
        if (NamesExistingFile(candidate))
            programLength = end;
        if (firstExeLength < 0 && EndsWithExe(candidate))
            firstExeLength = end;
    }
    if (programLength < 0)
        programLength = firstExeLength;
    if (programLength < 0)
        return line;

    const CString program = line.Left(programLength);
    if (program.Find(L' ') < 0 && program.Find(L'\t') < 0)
        return line;
    return L"\"" + program + L"\"" + line.Mid(programLength);
}

STARTUPINFOW ToolStartupInfo(bool showWindow)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (!showWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    return startup;
}

int RunProcessAndWait(LPCWSTR command, LPCWSTR arguments, DWORD waitMilliseconds)
{
    ToolWait wait;
    wait.milliseconds = waitMilliseconds;
    return RunProcessAndWait(command, arguments, wait);
}

int RunProcessAndWait(LPCWSTR command, LPCWSTR arguments, const ToolWait& wait)
{
    CString commandLine = QuoteLeadingProgramPath(command);
    if (arguments && *arguments) {
        commandLine += L" ";
        commandLine += arguments;
    }

    STARTUPINFOW startup = ToolStartupInfo(theApp.m_bDebugMode);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets a private buffer.
    std::wstring buffer(static_cast<LPCWSTR>(commandLine));
    if (!::CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        const DWORD error = ::GetLastError();
        g_MyLog.Log(1, L"Could not start %s: %s", static_cast<LPCWSTR>(commandLine),
                    SystemErrorText(error).GetString());
        return -1;
    }
    HandleCloser processCloser(process.hProcess);
    HandleCloser threadCloser(process.hThread);
    const int result = WaitForTool(process.hProcess, commandLine, wait);
    if (result == static_cast<int>(STILL_ACTIVE) && wait.keepRunning &&
        ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        HANDLE kept = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), process.hProcess, ::GetCurrentProcess(), &kept, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
            wait.keepRunning(kept);
    }
    return result;
}

CString RunProcessCaptureOutput(LPCWSTR commandLine, int* exitCode)
{
    if (exitCode)
        *exitCode = -1;
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return CString();
    HandleCloser readCloser(readEnd);
    HandleCloser writeCloser(writeEnd);
    // Only the write end belongs in the child.
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    const CString quoted = QuoteLeadingProgramPath(commandLine);
    std::wstring buffer(static_cast<LPCWSTR>(quoted));
    if (!::CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        const DWORD error = ::GetLastError();
        g_MyLog.Log(1, L"Could not start %s: %s", static_cast<LPCWSTR>(quoted), SystemErrorText(error).GetString());
        return CString();
    }
    HandleCloser processCloser(process.hProcess);
    HandleCloser threadCloser(process.hThread);
    // The pipe reports its end only when no write end is left open, ours included.
    writeCloser.Close();

    // Converted in one piece: a double-byte character may straddle two reads.
    std::string printed;
    char piece[4095];
    DWORD bytesRead = 0;
    while (::ReadFile(readEnd, piece, sizeof(piece), &bytesRead, nullptr))
        printed.append(piece, bytesRead);
    // The output ends when the tool closes it, which is mostly when it ends: what it printed
    // counts only with how it ended.
    const int code = WaitForTool(process.hProcess, quoted, ToolWait());
    if (exitCode)
        *exitCode = code;
    return AnsiToWide(printed);
}

void RebootSystem()
{
    ::Sleep(2000);
    const DWORD error = EnableShutdownPrivilege();
    if (error != ERROR_SUCCESS)
        g_MyLog.Log(1, L"Could not enable the shutdown privilege: %s", SystemErrorText(error).GetString());
    RequestSystemRestart();
}
