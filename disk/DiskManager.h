#pragma once
// The one inventory of the machine's disks, partitions and drive letters, with the operations
// that work on it: temporary drive letters, the download-folder choice and the WinPE boot entries.
#include <windows.h>
#include <winioctl.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "disk/DiskRecords.h"

class CDiskManager {
public:
    enum {
        kMaxDevicePaths = 64,
        kDescriptorBufferSize = 551,
        kGeometryBufferSize = 24,
        kDeviceNumberBufferSize = 12,
        kLayoutBufferSize = 14592,   // the layout header and 101 partition entries
        kMediaTypesBufferSize = 520,
    };

    CDiskManager();
    ~CDiskManager();
    CDiskManager(const CDiskManager&) = delete;
    CDiskManager& operator=(const CDiskManager&) = delete;

    // Rebuilds the three lists from the machine's storage.
    void Refresh();
    void EnumDiskInterfaces();
    void EnumDriveLetters();
    void EnumDisks();
    void EnumPartitions();
    // The letter of the first drive-letter record with this key, or an empty text.
    CString GetDriveLetterByKey(const CString& key) const;

    // Lends letters to the letterless partitions (not MSR, not on USB or unusable disks).
    void AssignTempDriveLetters();
    // Takes the lent letters back and clears them from the records.
    void RemoveTempDriveLetters();
    // Chooses the download folder; sets the application's storage mode (0: none usable).
    CString ChooseImageFolder(CString& folderName, int systemPartition, double wantedFreeMb);

    // The WinPE boot entries. Each returns FALSE when an entry could not be written whole.
    BOOL AddPeBootEntries(int notDefault);
    BOOL InstallLocalPe();
    BOOL RemovePeBootEntries();
    BOOL AddBcdEntry(const CString& root, int partitionStyle, int notDefault);
    BOOL AddBackupBcdEntry(const CString& root, int partitionStyle, int notDefault, int localPe);
    void RemoveBcdEntries(const CString& root, int partitionStyle);
    BOOL AddBootIniEntry(const CString& root, int notDefault);
    BOOL RemoveBootIniEntry(const CString& root);

    // A partition that a boot entry may be written to (see PeBootEntries.cpp).
    BOOL IsBootablePartition(const total_partition_info& partition) const;
    // True when the partition lies on the same, known disk as the system partition.
    BOOL IsOnSystemDisk(const total_partition_info& partition) const;

    CArray<disk_info, disk_info&> m_arrDisks;                        // sorted by disk number
    CArray<driver_letter_info, driver_letter_info&> m_arrDriveLetters;
    CArray<total_partition_info, total_partition_info&> m_arrPartitions;

    int m_nDevicePathCount = 0;
    CString m_szDevicePaths[kMaxDevicePaths];
    BYTE* m_pDescriptorBuffer = nullptr;   // STORAGE_DEVICE_DESCRIPTOR
    BYTE* m_pGeometryBuffer = nullptr;     // DISK_GEOMETRY
    BYTE* m_pDeviceNumberBuffer = nullptr; // STORAGE_DEVICE_NUMBER
    BYTE* m_pLayoutBuffer = nullptr;       // DRIVE_LAYOUT_INFORMATION_EX
    BYTE m_bTempLettersAssigned = 0;
};

// Fills the layout buffer (kLayoutBufferSize bytes) with IOCTL_DISK_GET_DRIVE_LAYOUT_EX.
BOOL GetDriveLayoutEx(HANDLE disk, BYTE* layoutBuffer);
// The disk list's order: ascending disk numbers, compared as unsigned numbers.
bool CompareDiskInfoByNumber(const disk_info& first, const disk_info& second);
// Both outputs are replaced on success and left alone on failure.
void GetVolumeLabelAndFileSystem(const CString& driveLetter, CString& label, CString& fileSystem);

// The name of the Windows installed on a drive ("WIN10" ...), or an empty text.
CString GetOsVersionName(const CString& root);
