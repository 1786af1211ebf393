// The real restart, for the product.
#include <windows.h>
#include "app/MyLog.h"
#include "app/SystemRestart.h"
#include "classlib/SystemErrorText.h"

// Nonzero means the restart has begun; the call returns without waiting for it to finish.
bool RequestSystemRestart()
{
    if (::ExitWindowsEx(EWX_REBOOT, 0))
        return true;
    // Read at once, before any other call can replace it.
    const DWORD error = ::GetLastError();
    g_MyLog.Log(1, L"Could not restart Windows: %s", SystemErrorText(error).GetString());
    return false;
}
