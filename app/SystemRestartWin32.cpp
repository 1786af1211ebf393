// The real restart, for the product.
#include <windows.h>
#include "app/MyLog.h"
#include "app/SystemRestart.h"
#include "classlib/CString.h"

namespace {
CString SystemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    CString result;
    if (length && text)
        result = text;
    if (text)
        ::LocalFree(text);
    result.TrimRight();
    return result;
}
}  // namespace

bool RequestSystemRestart()
{
    if (::ExitWindowsEx(EWX_REBOOT, 0))
        return true;
    const DWORD error = ::GetLastError();
    g_MyLog.Log(1, L"Could not restart Windows: %s (error %lu)", static_cast<LPCWSTR>(SystemErrorText(error)), error);
    return false;
}
