// Linking this file makes the simulated storage the program's storage (VarnixSim.exe).
#include "app/config/ServerAddressOverride.h"
#include "app/util/UserFolders.h"
#include "controls/MessageBoxJournal.h"
#include "disk/SimulatedStorage.h"

namespace {
struct CSimulatedRegistration {
    CSimulatedRegistration()
    {
        InstallStorage(&SimulatedStorage());
        AllowServerAddressOverride();
        AllowUserFolderOverride();
        AllowMessageBoxJournal();
    }
};
CSimulatedRegistration g_simulatedRegistration;
}  // namespace

// The program pulls this file in by this name (see varnix_program).
int g_storageBackend = 2;
