// Linking this file makes the simulated storage the program's storage (VarnixSim.exe).
#include "app/config/ServerAddressOverride.h"
#include <cstdio>
#include "app/util/UserFolders.h"
#include "controls/MessageBoxJournal.h"
#include "disk/BootEntryTools.h"
#include "disk/SimulatedStorage.h"

namespace {
// VARNIX_LOCAL_TIME="2021-10-08 09:05" pins the local time that the dated marker files hold, so
// that a run's files can be compared whole.
SYSTEMTIME g_pinnedTime;

void PinnedLocalTime(SYSTEMTIME* time)
{
    *time = g_pinnedTime;
}

void AllowLocalClockOverride()
{
    wchar_t text[64] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_LOCAL_TIME", text, 64);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (length == 0 || length >= 64 ||
        swscanf(text, L"%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute) != 5)
        return;
    g_pinnedTime.wYear = static_cast<WORD>(year);
    g_pinnedTime.wMonth = static_cast<WORD>(month);
    g_pinnedTime.wDay = static_cast<WORD>(day);
    g_pinnedTime.wHour = static_cast<WORD>(hour);
    g_pinnedTime.wMinute = static_cast<WORD>(minute);
    SetBootEntryClock(PinnedLocalTime);
}

struct CSimulatedRegistration {
    CSimulatedRegistration()
    {
        InstallStorage(&SimulatedStorage());
        AllowServerAddressOverride();
        AllowUserFolderOverride();
        AllowMessageBoxJournal();
        AllowLocalClockOverride();
    }
};
CSimulatedRegistration g_simulatedRegistration;
}  // namespace

// The program pulls this file in by this name (see varnix_program).
int g_storageBackend = 2;
