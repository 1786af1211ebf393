#pragma once
// The one inventory of the machine's disks, partitions and drive letters.
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"

// One physical disk.
struct disk_info {
    int diskNumber = 0;
    CString devicePath;
    CString model;
    int busType = 0;            // STORAGE_BUS_TYPE; 7 is USB
    int removableMedia = 0;
    CString partitionStyleText; // "MBR", "GPT" or "RAW"
    __int64 sizeBytes = 0;
};

// One drive letter and the partition it leads to.
struct driver_letter_info {
    CString driveLetter;        // "C:"
    int diskNumber = 0;
    int partitionNumber = 0;
    CString key;                // "%d:%d" of disk and partition number
};

// One partition as the rest of the program sees it.
struct total_partition_info {
    int diskNumber = 0;
    CString devicePath;
    CString model;
    int busType = 0;
    int partitionStyle = 0;     // 0 MBR, 1 GPT
    int partitionNumber = 0;
    CString key;
    __int64 startingOffset = 0;
    CString typeName;
    CString bootFlagOrPartitionId;
    int hidden = 0;
    CString mbrRecognizedOrGptAttributes;
    CString mbrHiddenSectorsOrGptName;
    CString driveLetter;
    CString tempDriveLetter;
    CString fileSystem;
    CString volumeLabel;
    CString osName;
    double freeMB = 0;
    double totalMB = 0;
};

class CDiskManager {
public:
    CDiskManager() = default;
    CDiskManager(const CDiskManager&) = delete;
    CDiskManager& operator=(const CDiskManager&) = delete;

    // Rebuilds the three lists from the machine's storage.
    void Refresh();
    // Chooses the download folder; sets the application's storage mode (0: none usable).
    CString ChooseImageFolder(CString& folderName, int systemPartition, double wantedFreeMb);
    // Adds the WinPE boot entries on every bootable partition.
    void AddPeBootEntries(int notDefault);

    CArray<disk_info, disk_info&> m_arrDisks;                        // sorted by disk number
    CArray<driver_letter_info, driver_letter_info&> m_arrDriveLetters;
    CArray<total_partition_info, total_partition_info&> m_arrPartitions;
};

// The name of the Windows installed on a drive ("WIN10" ...), or an empty text.
CString GetOsVersionName(const CString& root);
// Sets the PE image that the boot-entry operations use.
void SetPeImagePath(const CString& path);
