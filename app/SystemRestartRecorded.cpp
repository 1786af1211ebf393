// The recorded restart, for the simulated build and the tests: Windows keeps running. When
// VARNIX_RESTART_RECORD names a file, a line "restart" is appended to it so that an end-to-end
// test can see the request.
#include <windows.h>
#include <string>
#include "app/MyLog.h"
#include "app/SystemRestart.h"
#include "classlib/SystemErrorText.h"

bool RequestSystemRestart()
{
    g_MyLog.Log(1, L"Restart of Windows requested (recorded only)");

    const DWORD needed = ::GetEnvironmentVariableW(L"VARNIX_RESTART_RECORD", nullptr, 0);
    if (needed == 0)
        return true;
    std::wstring recordPath(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_RESTART_RECORD", &recordPath[0], needed);
    if (length == 0 || length >= needed)
        return true;
    recordPath.resize(length);

    const HANDLE file = ::CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        g_MyLog.Log(1, L"Could not open the restart record %s: %s", recordPath.c_str(),
                    SystemErrorText(::GetLastError()).GetString());
        return false;
    }
    static const char line[] = "restart\r\n";
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, line, sizeof(line) - 1, &written, nullptr);
    ::CloseHandle(file);
    return ok != FALSE;
}
