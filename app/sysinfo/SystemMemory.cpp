/*
 * Fills bytes with the machine's memory size. It prefers GetPhysicallyInstalledSystemMemory when
 * it is allowed and present; otherwise it uses the physical total reported by
 * GlobalMemoryStatusEx.
 */
#include "app/sysinfo/SystemMemory.h"

void GetInstalledMemory(ULONGLONG& bytes, BOOL skipNewer)
{
    if (!skipNewer) {
        using InstalledMemoryFn = BOOL(WINAPI*)(PULONGLONG);
        // Looked up by name: it does not exist before Windows Vista SP1.
        auto installedMemory = reinterpret_cast<InstalledMemoryFn>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetPhysicallyInstalledSystemMemory")));
        ULONGLONG kilobytes = 0;
        if (installedMemory && installedMemory(&kilobytes)) {
            // The function reports kilobytes, so 8388608 becomes 8589934592 bytes.
            bytes = kilobytes * 1024;
            return;
        }
    }
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx requires dwLength to be set before the call.
    status.dwLength = sizeof(status);
    ::GlobalMemoryStatusEx(&status);
    bytes = status.ullTotalPhys;
}
