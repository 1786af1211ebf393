#pragma once
// The USB disks of the machine and all its drive letters, for the USB maker: a smaller inventory
// beside CDiskManager, with no partitions, no lent letters and no boot operations. The letter
// queries re-read only the letters, so a disk number read earlier still names the same stick
// after it was partitioned anew.
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "disk/DiskRecords.h"

// A USB disk: busType is always 7, the model is vendor then product untrimmed, and
// partitionStyleText stays empty.
typedef disk_info usb_disk_info;
// Every fixed or removable letter of the machine, not only those of USB disks.
typedef driver_letter_info usb_driver_letter_info;

class CUsbDiskManager {
public:
    enum {
        kMaxDevicePaths = 64,
        kDescriptorBufferSize = 551,
        kGeometryBufferSize = 24,
        kDeviceNumberBufferSize = 12,
    };

    CUsbDiskManager();
    ~CUsbDiskManager();
    CUsbDiskManager(const CUsbDiskManager&) = delete;
    CUsbDiskManager& operator=(const CUsbDiskManager&) = delete;

    // Both lists anew: the USB disks, then the letters.
    void Refresh();
    void EnumDiskInterfaces();
    void EnumDisks();
    void EnumDriveLetters();

    // The number of the listed disk with exactly this path; -1 when none has it.
    int GetDiskNumberByPath(const CString& devicePath) const;
    // Appends the letters of that disk ("E:F:"), as last read; FALSE (letters untouched) for an
    // unknown path.
    BOOL AppendDiskLettersByPath(const CString& devicePath, CString& letters) const;
    // Re-reads the letters; count of the disk's letters and the last of them (0 and empty: none).
    void GetDiskLetter(int& diskNumber, int& count, CString& letter);
    // The letter with this "%d:%d" key, the letters re-read first when asked; FALSE when none.
    BOOL FindLetterByKey(const CString& key, CString& letter, BOOL reread);
    // The disk's first letter as last read (empty when none); always TRUE.
    BOOL GetFirstDiskLetter(int& diskNumber, CString& letter) const;
    // TRUE for a listed USB disk that reports no removable media: a USB hard disk, not a stick.
    BOOL IsFixedMediaDisk(int diskNumber) const;

    CArray<usb_disk_info, usb_disk_info&> m_arrDisks;   // sorted by disk number
    CArray<usb_driver_letter_info, usb_driver_letter_info&> m_arrDriveLetters;
    int m_nDevicePathCount = 0;
    CString m_szDevicePaths[kMaxDevicePaths];
    BYTE* m_pDescriptorBuffer = nullptr;    // STORAGE_DEVICE_DESCRIPTOR
    BYTE* m_pGeometryBuffer = nullptr;      // DISK_GEOMETRY
    BYTE* m_pDeviceNumberBuffer = nullptr;  // STORAGE_DEVICE_NUMBER
};
