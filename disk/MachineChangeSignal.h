#pragma once
// The signal between a program that runs on a described machine and a driver that rewrites its
// description (a test, a disk tool's stand-in): two named events per watching process, one that
// says "the file changed" and one that answers "applied".
#include <windows.h>
#include <string>

std::wstring MachineChangedEventName(DWORD processId);
std::wstring MachineAppliedEventName(DWORD processId);

// Makes a running program re-apply the description file (CSimulatedStorage::ApplyFile). False when
// the process watches no machine.
bool SignalMachineChanged(DWORD processId);
// The same, then waits up to timeoutMs until that process has applied the file, so that its next
// inventory sees the new layout. False when it watches no machine or did not answer in time.
bool SignalMachineChangedAndWait(DWORD processId, DWORD timeoutMs);
