#include "disk/MachineChangeSignal.h"

std::wstring MachineChangedEventName(DWORD processId)
{
    return L"Local\\VarnixSimMachineChanged." + std::to_wstring(processId);
}

std::wstring MachineAppliedEventName(DWORD processId)
{
    return L"Local\\VarnixSimMachineApplied." + std::to_wstring(processId);
}

bool SignalMachineChanged(DWORD processId)
{
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, MachineChangedEventName(processId).c_str());
    if (!event)
        return false;
    const bool signalled = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    return signalled;
}

bool SignalMachineChangedAndWait(DWORD processId, DWORD timeoutMs)
{
    HANDLE applied = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, MachineAppliedEventName(processId).c_str());
    if (!applied)
        return false;   // a process that watches a machine has both events
    ::ResetEvent(applied);   // an answer to an earlier signal is no answer to this one
    const bool answered = SignalMachineChanged(processId) && ::WaitForSingleObject(applied, timeoutMs) == WAIT_OBJECT_0;
    ::CloseHandle(applied);
    return answered;
}
