#pragma once
// The storage of a described machine (SimulatedMachine.h), answering in the platform's byte
// layouts. VarnixSim.exe reads the description named by the environment variable VARNIX_MACHINE
// (none: a machine without disks); tests load their own.
//
// Disks may come and go while the program runs (PlugDisk, PullDisk, ApplyFile). Windows sends
// no device change for a described disk, so each change is announced as Windows announces a
// volume: WM_DEVICECHANGE sent to every top-level window of this process, DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_VOLUME whose unit mask holds the disk's letters
// (no message for a disk without letters, as on Windows). Only the simulated build has this.
#include <map>
#include <mutex>
#include <vector>
#include "disk/SimulatedMachine.h"
#include "disk/Storage.h"

class CSimulatedStorage final : public CStorage {
public:
    CSimulatedStorage() = default;
    ~CSimulatedStorage() override;

    // Replaces the machine (lent letters are taken back first). False with error on a mistake,
    // leaving a machine without disks.
    bool LoadFile(LPCWSTR path, std::wstring* error = nullptr);
    bool LoadText(const std::wstring& text, std::wstring* error = nullptr);
    void SetMachine(const SimulatedMachine& machine);
    const SimulatedMachine& Machine();

    // The test harness's part: links every lettered partition's letter to its folder in the
    // Wine prefix, and removes those links again. False when a letter could not be linked.
    bool LinkMachineLetters();
    void UnlinkMachineLetters();
    // Adds a disk to the end of the enumeration, links its letters that have folders, then
    // announces its arrival. False (nothing changed) when the machine has a disk of that
    // number or path already, or one of its letters is taken.
    bool PlugDisk(const SimulatedDisk& disk, std::wstring* error = nullptr);
    // Takes out the disk of that number, unlinks its letters, then announces its removal; its
    // open handles fail from then on. False when there is no such disk.
    bool PullDisk(int diskNumber);
    // Reads the description file and plugs the disks that are new in it and pulls those that it
    // no longer has (a disk is known by number and path); a disk whose entry changed (partitions,
    // file systems, labels, letters) takes its new state; the rest of the machine is kept.
    bool ApplyFile(LPCWSTR path, std::wstring* error = nullptr);

    // The letters lent through DefineDosDevice and not yet taken back.
    std::vector<std::wstring> LentLetters() const;

    int EnumDiskInterfacePaths(CString* paths, int maxPaths) override;
    HANDLE OpenDevice(LPCWSTR path) override;
    // A described machine has no access rights: the same as OpenDevice.
    HANDLE OpenDeviceForReading(LPCWSTR path) override { return OpenDevice(path); }
    BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                         DWORD* returned) override;
    void CloseDevice(HANDLE device) override;
    BOOL ReadSectors(HANDLE device, ULONGLONG offset, void* buffer, DWORD size) override;
    DWORD GetLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer) override;
    UINT GetDriveType(LPCWSTR root) override;
    BOOL GetVolumeInformation(LPCWSTR root, LPWSTR label, DWORD labelSize, LPWSTR fileSystem,
                              DWORD fileSystemSize) override;
    BOOL GetDiskFreeSpaceEx(LPCWSTR root, ULONGLONG* freeBytesToCaller) override;
    // Labels the described volume; a machine read from VARNIX_MACHINE is written back, so the
    // disk tools that read that file next see the label.
    BOOL SetVolumeLabel(LPCWSTR root, LPCWSTR label) override;
    BOOL DefineDosDevice(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath) override;
    CString GetWindowsDirectory() override;

private:
    struct OpenDeviceEntry {
        bool inUse = false;
        int disk = -1;        // index into the machine's disks; -1: the disk was pulled
        int partition = -1;   // index into that disk's partitions; kWholeDisk or kMediumVolume
    };
    // A handle of the whole disk, and one of the volume that a removable disk shows under its
    // letter while it holds no partition.
    enum { kWholeDisk = -1, kMediumVolume = -2 };
    struct LentLetter {
        std::wstring target;
        int disk = -1;
        int partition = -1;
        bool linked = false;
    };

    void EnsureLoaded();
    // Starts the thread that applies VARNIX_MACHINE on each SignalMachineChanged; it uses this
    // storage for the rest of the process, so only a storage that is never destroyed loads
    // from VARNIX_MACHINE.
    void WatchForChanges();
    // The machine without the disk at index; returns the unit mask of its letters.
    DWORD TakeOutDisk(size_t index);
    DWORD AddDisk(const SimulatedDisk& disk);
    // Puts the described state of the disk at index in place; returns the unit mask of its old letters.
    DWORD ReplaceDisk(size_t index, const SimulatedDisk& disk);
    void ReleaseLentLetters();
    const OpenDeviceEntry* Entry(HANDLE device) const;
    // The partition that the letter ("X:", "X:\") leads to: a described letter or a lent one.
    bool FindLetter(LPCWSTR root, int& disk, int& partition, bool* lent = nullptr) const;
    BOOL Fail(DWORD error) const;
    BOOL DescribeDisk(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const;
    BOOL DescribeMedia(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const;
    BOOL DescribeLayout(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const;

    // Held by every entry point: a change may come on the watching thread (ApplyFile).
    mutable std::recursive_mutex m_lock;
    bool m_bLoaded = false;
    std::wstring m_descriptionPath;   // VARNIX_MACHINE, when the machine came from it
    SimulatedMachine m_machine;
    std::vector<OpenDeviceEntry> m_devices;
    std::map<wchar_t, LentLetter> m_lentLetters;
};

// The simulated storage of this process (loaded from VARNIX_MACHINE on first use).
CSimulatedStorage& SimulatedStorage();

// A program whose machine came from VARNIX_MACHINE watches a named event of its own; a driver
// that has rewritten that file signals it so that the program applies the file (ApplyFile).
// An event carries nothing to parse, and the description file stays the one account of the
// machine. SignalMachineChanged and SignalMachineChangedAndWait: disk/MachineChangeSignal.h.
#include "disk/MachineChangeSignal.h"
