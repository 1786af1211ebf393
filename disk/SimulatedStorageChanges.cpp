// Disks that come and go on a running simulated machine, announced as Windows announces a
// volume's arrival and removal.
#include <windows.h>
#include <dbt.h>
#include <process.h>
#include <string>
#include <vector>
#include "disk/MachineChangeSignal.h"
#include "disk/SimulatedStorage.h"
#include "disk/WineDriveLinks.h"

namespace {
DWORD UnitMaskOf(const SimulatedDisk& disk)
{
    DWORD mask = 0;
    for (const SimulatedPartition& partition : disk.partitions) {
        if (!partition.letter.empty())
            mask |= 1u << (partition.letter[0] - L'A');
    }
    return mask;
}

BOOL CALLBACK CollectOwnWindow(HWND window, LPARAM windows)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == ::GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

// Sent, as Windows sends it, so that the volume record lives while every window reads it.
void AnnounceVolumes(WPARAM event, DWORD unitMask)
{
    if (unitMask == 0)
        return;
    DEV_BROADCAST_VOLUME volume = {};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = unitMask;
    std::vector<HWND> windows;
    ::EnumWindows(CollectOwnWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume), SMTO_ABORTIFHUNG,
                              10000, &ignored);
    }
}

bool SameDisk(const SimulatedDisk& a, const SimulatedDisk& b)
{
    return a.number == b.number && _wcsicmp(a.path.c_str(), b.path.c_str()) == 0;
}

struct WatchedMachine {
    CSimulatedStorage* storage;
    HANDLE changed;
    HANDLE applied;
    HANDLE running;   // set once the thread runs; the starter's to close
};

// How long the start of the watch waits for its thread to run: a loaded machine may take a
// while to schedule it, and a thread that never runs must not hold the program.
const DWORD kWatchStartMs = 10000;

unsigned __stdcall WatchChanges(void* parameter)
{
    const WatchedMachine watched = *static_cast<WatchedMachine*>(parameter);
    delete static_cast<WatchedMachine*>(parameter);
    ::SetEvent(watched.running);
    while (::WaitForSingleObject(watched.changed, INFINITE) == WAIT_OBJECT_0) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_MACHINE", path, MAX_PATH);
        std::wstring error;
        if (length == 0 || length >= MAX_PATH || !watched.storage->ApplyFile(path, &error))
            ::OutputDebugStringW((L"Simulated machine change not applied: " + error + L"\n").c_str());
        ::SetEvent(watched.applied);   // answered either way: a bad file changes nothing
    }
    return 0;
}
}  // namespace

void CSimulatedStorage::WatchForChanges()
{
    // The thread lives as long as the process, like the program's storage itself.
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, MachineChangedEventName(::GetCurrentProcessId()).c_str());
    if (!event)
        return;
    HANDLE applied = ::CreateEventW(nullptr, TRUE, FALSE, MachineAppliedEventName(::GetCurrentProcessId()).c_str());
    HANDLE running = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!applied || !running) {
        ::CloseHandle(event);
        if (applied)
            ::CloseHandle(applied);
        if (running)
            ::CloseHandle(running);
        return;
    }
    auto* watched = new WatchedMachine{this, event, applied, running};
    const uintptr_t thread = _beginthreadex(nullptr, 0, WatchChanges, watched, 0, nullptr);
    if (!thread) {
        delete watched;
        ::CloseHandle(event);
        ::CloseHandle(applied);
        ::CloseHandle(running);
        return;
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
    // Returns once the thread runs: a program that ends moments after its first look at the
    // machine would otherwise end while the thread is still starting, which Wine does not
    // always survive (a crash after the program's work was done). A thread that has not run
    // by then still has its event to set.
    if (::WaitForSingleObject(running, kWatchStartMs) == WAIT_OBJECT_0)
        ::CloseHandle(running);
}

DWORD CSimulatedStorage::AddDisk(const SimulatedDisk& disk)
{
    m_machine.disks.push_back(disk);
    for (const SimulatedPartition& partition : disk.partitions) {
        if (LetterLeadsToFiles(partition))
            LinkDriveLetter(partition.letter.c_str(), partition.folder.c_str(), true);
    }
    return UnitMaskOf(disk);
}

DWORD CSimulatedStorage::TakeOutDisk(size_t index)
{
    const SimulatedDisk& disk = m_machine.disks[index];
    for (const SimulatedPartition& partition : disk.partitions) {
        if (!partition.letter.empty() && !partition.folder.empty())
            UnlinkDriveLetter(partition.letter.c_str());
    }
    const DWORD mask = UnitMaskOf(disk);
    const int removed = static_cast<int>(index);
    for (OpenDeviceEntry& entry : m_devices) {
        if (entry.disk == removed)
            entry.disk = -1;
        else if (entry.disk > removed)
            --entry.disk;
    }
    for (auto& [letter, lent] : m_lentLetters) {
        if (lent.disk == removed) {
            if (lent.linked) {
                const wchar_t name[] = {letter, L':', 0};
                UnlinkDriveLetter(name);
            }
            lent.disk = lent.partition = -1;
            lent.linked = false;   // still defined, but it leads nowhere now
        } else if (lent.disk > removed) {
            --lent.disk;
        }
    }
    m_machine.disks.erase(m_machine.disks.begin() + removed);
    return mask;
}

DWORD CSimulatedStorage::ReplaceDisk(size_t index, const SimulatedDisk& disk)
{
    SimulatedDisk& present = m_machine.disks[index];
    for (const SimulatedPartition& partition : present.partitions) {
        if (!partition.letter.empty() && !partition.folder.empty())
            UnlinkDriveLetter(partition.letter.c_str());
    }
    const DWORD mask = UnitMaskOf(present);
    // The disk stays open; its volumes' handles lead nowhere now, as after a re-partitioning.
    const int replaced = static_cast<int>(index);
    for (OpenDeviceEntry& entry : m_devices) {
        if (entry.disk == replaced && entry.partition != kWholeDisk)
            entry.disk = -1;
    }
    present = disk;
    for (const SimulatedPartition& partition : disk.partitions) {
        if (LetterLeadsToFiles(partition))
            LinkDriveLetter(partition.letter.c_str(), partition.folder.c_str(), true);
    }
    return mask;
}

bool CSimulatedStorage::PlugDisk(const SimulatedDisk& disk, std::wstring* error)
{
    DWORD mask = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        EnsureLoaded();
        std::wstring problem;
        for (const SimulatedDisk& present : m_machine.disks) {
            if (present.number == disk.number || _wcsicmp(present.path.c_str(), disk.path.c_str()) == 0)
                problem = L"the machine has disk " + std::to_wstring(disk.number) + L" or its path already";
        }
        for (const SimulatedPartition& partition : disk.partitions) {
            int taken = -1, ignored = -1;
            if (!partition.letter.empty() && (FindLetter(partition.letter.c_str(), taken, ignored) ||
                                              m_lentLetters.count(partition.letter[0])))
                problem = L"letter " + partition.letter + L" is taken";
        }
        if (!problem.empty()) {
            if (error)
                *error = problem;
            return false;
        }
        mask = AddDisk(disk);
    }
    // Not under the lock: the windows' handlers read the storage on their own threads.
    AnnounceVolumes(DBT_DEVICEARRIVAL, mask);
    return true;
}

bool CSimulatedStorage::PullDisk(int diskNumber)
{
    DWORD mask = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        EnsureLoaded();
        size_t index = 0;
        while (index < m_machine.disks.size() && m_machine.disks[index].number != diskNumber)
            ++index;
        if (index == m_machine.disks.size())
            return false;
        mask = TakeOutDisk(index);
    }
    AnnounceVolumes(DBT_DEVICEREMOVECOMPLETE, mask);
    return true;
}

bool CSimulatedStorage::ApplyFile(LPCWSTR path, std::wstring* error)
{
    SimulatedMachine described;
    std::wstring message;
    if (!LoadMachineDescription(path, described, message)) {
        if (error)
            *error = message;
        return false;   // a half-written file changes nothing
    }
    DWORD removed = 0, arrived = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        EnsureLoaded();
        for (size_t index = m_machine.disks.size(); index-- > 0;) {
            bool kept = false;
            for (const SimulatedDisk& disk : described.disks)
                kept = kept || SameDisk(disk, m_machine.disks[index]);
            if (!kept)
                removed |= TakeOutDisk(index);
        }
        for (const SimulatedDisk& disk : described.disks) {
            bool present = false;
            for (size_t index = 0; index < m_machine.disks.size(); ++index) {
                if (!SameDisk(disk, m_machine.disks[index]))
                    continue;
                present = true;
                // Re-partitioned, formatted or labelled: its volumes go and come back as they are now.
                if (::DescribeDisk(disk) != ::DescribeDisk(m_machine.disks[index])) {
                    removed |= ReplaceDisk(index, disk);
                    arrived |= UnitMaskOf(disk);
                }
            }
            if (!present)
                arrived |= AddDisk(disk);
        }
    }
    AnnounceVolumes(DBT_DEVICEREMOVECOMPLETE, removed);
    AnnounceVolumes(DBT_DEVICEARRIVAL, arrived);
    return true;
}
