#pragma once
// The three record kinds of the disk inventory.
#include <windows.h>
#include "classlib/CString.h"

// One physical disk.
struct disk_info {
    int diskNumber = 0;
    CString devicePath;
    CString model;
    int busType = 0;            // STORAGE_BUS_TYPE; 7 is USB
    int removableMedia = 0;
    CString partitionStyleText; // "MBR", "GPT" or "RAW"; empty when the layout cannot be read
    __int64 sizeBytes = 0;
    // 0 when the disk gave no device number: its number is then the record's 0, and such a
    // disk must never be taken for disk 0. A failed descriptor or geometry query only leaves
    // model, bus type, removableMedia or size at their zeros.
    int usable = 0;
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
    int diskUsable = 0;         // the disk's usable flag: 0 keeps it out of every later step
};
