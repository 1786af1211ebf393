#pragma once
// The simulated machine as the disk tool stand-ins change it: the description named by
// VARNIX_MACHINE, the folders its partitions and UD areas lead to, and the program that watches it.
//
// How the stand-ins model a disk:
// - Partitions sit at whole megabytes in MBR entries (slots).
// - Partition numbers, as Windows' partition manager gives them: a disk that is plugged in (or
//   re-attached, fbinst --usbrestart) numbers its partitions 1, 2, ... in entry order. While it
//   stays attached a partition keeps its number whatever entry bootice or PECMD moves it to, and
//   a new partition takes the lowest number no partition of the disk holds.
// - A removable disk shows only the partition of its first entry, under the letter the disk had
//   (as Windows before 10 1703 does), unless the machine shows every removable volume
//   (removableVolumes=all, Windows 10 1703 on); a fixed disk shows every partition Windows
//   mounts, each keeping its letter, new ones taking the first letter from D: that the machine
//   does not use (a removable disk's own letter first).
// - Windows mounts a partition by its type in the table, not by what it holds: one of a type it
//   knows gets a letter also without a file system (RAW, the "format this disk?" case), one of
//   any other type none.
// - Each partition has a folder of its own; a new one gets a new, empty folder beside the disk's
//   old ones (under %VARNIX_MACHINE_ROOT% when set). A removed or formatted partition loses its files.
// - The UD area takes the front of the disk, ahead of the first partition, and keeps its files in
//   a folder of its own (udFolder).
#include <string>
#include <vector>
#include "disk/SimulatedMachine.h"

const unsigned long long kMegabyte = 1024ull * 1024ull;
const int kUsbBus = 7;   // STORAGE_BUS_TYPE BusTypeUsb

struct FreeExtent {
    unsigned long long startMB = 0;
    unsigned long long endMB = 0;
    unsigned long long SizeMB() const { return endMB - startMB; }
};

class StickMachine {
public:
    // False with a message when VARNIX_MACHINE names no readable description.
    bool Load(std::wstring& error);
    SimulatedDisk* DiskByNumber(int number);
    // The partition that a volume text ("E:", "E:\", "e:/") leads to, or null.
    SimulatedPartition* PartitionByVolume(const std::wstring& volume, SimulatedDisk** disk = nullptr);

    // Layout changes of one disk; each leaves letters and numbers as the model says.
    void Wipe(SimulatedDisk& disk);
    void RemovePartition(SimulatedDisk& disk, size_t index);
    // A new formatted partition in a free MBR entry; false when every entry is used.
    bool AddPartition(SimulatedDisk& disk, unsigned long long offsetMB, unsigned long long sizeMB,
                      const std::wstring& fileSystem, const std::wstring& label);
    // Puts the partitions in the given entries (index into partitions → new slot); their numbers stay.
    void SetSlots(SimulatedDisk& disk, const std::vector<int>& slots);
    // The disk plugged again: its partitions numbered afresh in entry order.
    void Reattach(SimulatedDisk& disk);
    std::vector<SimulatedDisk>& Disks() { return m_machine.disks; }
    void Format(SimulatedPartition& partition, const std::wstring& fileSystem, const std::wstring& label);
    // The free room of the disk in megabytes, behind the UD area, in disk order.
    std::vector<FreeExtent> FreeExtents(const SimulatedDisk& disk) const;
    std::wstring NewFolder(const SimulatedDisk& disk, const std::wstring& kind);

    // Writes the description back and makes the program that runs on this machine (this tool's
    // parent, or the nearest ancestor that watches it) apply it before this returns.
    bool Save(std::wstring& error);
    // Load and Save for a tool's body: the error goes to standard error.
    bool LoadOrReport();
    int SaveOrReport();   // kToolDone or kToolFailed
    // Only the signal, for a re-attach that changes nothing.
    void SignalWatcher();

private:
    void FixSlots(SimulatedDisk& disk);
    void AssignLetters(SimulatedDisk& disk);
    void AssignFirstEntryLetter(SimulatedDisk& disk);
    std::wstring LetterBefore(const SimulatedDisk& disk) const;
    std::wstring FreeLetter() const;
    std::wstring FolderBase(const SimulatedDisk& disk) const;

    std::wstring m_path;
    SimulatedMachine m_machine;
    SimulatedMachine m_loaded;   // as read: letters and folders a disk had before this call
};

// Folder helpers; they refuse a drive's root.
bool DeleteFolderTree(const std::wstring& folder);
bool EmptyFolder(const std::wstring& folder);
unsigned long long FolderBytes(const std::wstring& folder);
bool CreateFolderPath(const std::wstring& folder);
// The MBR type byte of a file system: FAT32 0x0C, FAT 0x06, NTFS and exFAT 0x07.
BYTE MbrTypeOf(const std::wstring& fileSystem);
// Windows mounts a partition of this MBR type as a volume (FAT, FAT32, NTFS/exFAT), whatever it holds.
bool WindowsMountsType(BYTE mbrType);
// The file system name as Windows gives it (FAT32, NTFS, FAT, exFAT); empty when unknown.
std::wstring CanonicalFileSystem(const std::wstring& name);
