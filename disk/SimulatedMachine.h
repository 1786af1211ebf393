#pragma once
// A machine description for the simulated storage: its disks, their partitions and drive
// letters, and the queries that fail. The text format is described in SimulatedMachine.cpp.
#include <windows.h>
#include <string>
#include <vector>

struct SimulatedPartition {
    int number = 0;                 // PartitionNumber, from the section name
    int slot = -1;                  // MBR layout slot; -1: the next free one
    BYTE mbrType = 0x07;
    bool active = false;
    bool recognized = true;
    DWORD hiddenSectors = 0;        // 0: the offset in sectors
    GUID gptType = {};
    GUID gptId = {};
    ULONGLONG gptAttributes = 0;
    std::wstring gptName;
    ULONGLONG offset = 0;           // bytes
    ULONGLONG length = 0;           // bytes
    std::wstring letter;            // "M:" or empty
    std::wstring folder;            // the real folder the partition's letters lead to
    std::wstring fileSystem;
    std::wstring label;
    double freeMB = 0;
    bool failVolumeInfo = false;
    bool failFreeSpace = false;
};

struct SimulatedDisk {
    std::wstring path;              // device interface path
    int number = 0;                 // STORAGE_DEVICE_NUMBER.DeviceNumber
    std::string vendor;
    std::string product;
    int busType = 11;               // BusTypeSata
    bool removable = false;
    ULONGLONG sizeBytes = 0;
    DWORD bytesPerSector = 512;
    int style = 0;                  // 0 MBR, 1 GPT, 2 RAW (PARTITION_STYLE)
    int slots = 0;                  // MBR layout entries; 0: the partitions rounded up to 4
    DWORD signature = 0;
    GUID diskId = {};
    std::wstring mbrFile;           // sector 0 as a file, instead of one made from the layout
    bool failOpen = false;
    bool failDescriptor = false;
    bool failGeometry = false;
    bool failNumber = false;
    bool failLayout = false;
    bool failRead = false;
    // Left by the disk tools' stand-ins: the hidden UD area ahead of the partitions (a folder
    // holding its files, and its two parts' sizes) and the boot code the MBR carries.
    std::wstring udFolder;          // empty: the disk has no UD area
    int udPrimaryMB = 0;
    int udExtendedMB = 0;
    bool udCorrupted = false;       // the UD area's own MBR needs a repair
    std::wstring bootCode;          // "grub4dos", or empty
    // The letter a removable disk keeps while no partition shows under it, as Windows keeps a
    // card reader's or a stick's drive when its partitions are gone (the disk tools' stand-ins).
    std::wstring mediaLetter;
    std::vector<SimulatedPartition> partitions;
};

// A partition's letter leads to its files only when it holds a file system: on a RAW volume
// Windows opens no file.
inline bool LetterLeadsToFiles(const SimulatedPartition& partition)
{
    return !partition.letter.empty() && !partition.folder.empty() && !partition.fileSystem.empty();
}

// A root that is no partition: a CD-ROM, a network share, a RAM disk...
struct SimulatedDrive {
    std::wstring letter;            // "E:"
    UINT type = DRIVE_CDROM;
};

struct SimulatedMachine {
    std::wstring windowsFolder;     // empty: the platform's own
    // A removable disk shows a letter for each of its partitions (Windows 10 1703 on), not only
    // for the one in its first entry.
    bool removableVolumesAll = false;
    std::vector<SimulatedDisk> disks;   // in enumeration order
    std::vector<SimulatedDrive> drives;
};

// Parses a description; false with a message naming the line on a mistake. Values may use
// %VARIABLE% references to the environment.
bool ParseMachineDescription(const std::wstring& text, SimulatedMachine& machine, std::wstring& error);
// Reads a UTF-8 (or UTF-16 with a byte-order mark) description file and parses it.
bool LoadMachineDescription(LPCWSTR path, SimulatedMachine& machine, std::wstring& error);
// GUID text with or without braces; false when it is not one.
bool ParseGuidText(const std::wstring& text, GUID& guid);

// The description text of a machine, in the format that ParseMachineDescription reads (comments
// are not kept). Folders below %VARNIX_MACHINE_ROOT% are written with that reference.
std::wstring DescribeMachine(const SimulatedMachine& machine);
// One disk's sections, as DescribeMachine writes them: two disks describe alike exactly when they
// are the same disk in the same state.
std::wstring DescribeDisk(const SimulatedDisk& disk);
// Writes the description as UTF-8, replacing the file whole (a reader never sees half of it).
bool SaveMachineDescription(LPCWSTR path, const SimulatedMachine& machine, std::wstring& error);
