// Building the inventory: disk interfaces, drive letters, disks, then their partitions.
#include "disk/DiskManager.h"
#include <algorithm>
#include <cstring>
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"
#include "disk/DiskQueries.h"
#include "disk/PartitionNames.h"
#include "disk/Storage.h"

// Each buffer is zero-filled, reused by every later query of its kind and freed only by the
// destructor. The descriptor buffer's Size field starts at the buffer's full size.
CDiskManager::CDiskManager()
{
    m_pDescriptorBuffer = new BYTE[kDescriptorBufferSize]();
    m_pGeometryBuffer = new BYTE[kGeometryBufferSize]();
    m_pDeviceNumberBuffer = new BYTE[kDeviceNumberBufferSize]();
    m_pLayoutBuffer = new BYTE[kLayoutBufferSize]();
    reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(m_pDescriptorBuffer)->Size = kDescriptorBufferSize;
}

CDiskManager::~CDiskManager()
{
    delete[] m_pDescriptorBuffer;
    delete[] m_pGeometryBuffer;
    delete[] m_pDeviceNumberBuffer;
    delete[] m_pLayoutBuffer;
    // No lent letter may outlive the program.
    RemoveTempDriveLetters();
}

// The order matters. The interface paths feed EnumDisks, and the drive letters must be read before
// EnumPartitions, which looks up each partition's letter by key. The disks must also be numbered
// and sorted before the partitions copy their fields. The path count is reset so that a failed
// interface read leaves no stale paths to open.
void CDiskManager::Refresh()
{
    m_arrDisks.RemoveAll();
    m_arrDriveLetters.RemoveAll();
    m_arrPartitions.RemoveAll();
    m_nDevicePathCount = 0;
    EnumDiskInterfaces();
    EnumDriveLetters();
    EnumDisks();
    EnumPartitions();
    g_MyLog.Log(1, L"Disk inventory: %d disks, %d drive letters, %d partitions", (int)m_arrDisks.GetSize(),
                (int)m_arrDriveLetters.GetSize(), (int)m_arrPartitions.GetSize());
}

void CDiskManager::EnumDiskInterfaces()
{
    // At most kMaxDevicePaths (64) paths are kept.
    m_nDevicePathCount = ReadDiskInterfacePaths(m_szDevicePaths, kMaxDevicePaths);
}

void CDiskManager::EnumDriveLetters()
{
    // false opens each volume with OpenDevice rather than for reading only. The number buffer is
    // the same one EnumDisks uses for the disks' numbers.
    ReadDriveLetterRecords(false, m_pDeviceNumberBuffer, kDeviceNumberBufferSize, m_arrDriveLetters);
}

void CDiskManager::EnumDisks()
{
    // Refresh has already cleared the list; this clear makes a direct call rebuild it rather than
    // append to it.
    m_arrDisks.RemoveAll();
    CStorage& storage = Storage();
    for (int i = 0; i < m_nDevicePathCount; ++i) {
        disk_info record;
        // A disk that cannot be opened is left out of the list, whereas a disk whose queries fail
        // is kept with the fields they would have filled at zero.
        HANDLE disk = storage.OpenDevice(m_szDevicePaths[i]);
        if (disk == INVALID_HANDLE_VALUE) {
            g_MyLog.Log(1, L"Could not open the disk %s: %s", m_szDevicePaths[i].GetString(),
                        SystemErrorText(::GetLastError()).GetString());
            continue;
        }
        record.devicePath = m_szDevicePaths[i];

        // The model is vendor and product text run together as the descriptor pads them, so both
        // ends are trimmed.
        if (QueryDiskDescriptor(storage, disk, m_pDescriptorBuffer, kDescriptorBufferSize, record)) {
            record.model.TrimRight();
            record.model.TrimLeft();
        } else {
            // Some storage drivers refuse the descriptor: the disk stays, of unknown model and bus.
            g_MyLog.Log(1, L"The disk %s gave no descriptor (%s); its model and bus stay unknown",
                        record.devicePath.GetString(), SystemErrorText(::GetLastError()).GetString());
        }

        if (!QueryDiskSize(storage, disk, m_pGeometryBuffer, record))
            g_MyLog.Log(1, L"The disk %s gave no geometry (%s); its size stays unknown",
                        record.devicePath.GetString(), SystemErrorText(::GetLastError()).GetString());

        // Only the number matters for safety: a disk that left it at 0 would pass for disk 0,
        // whose letters and boot store would then be taken for its own.
        record.usable = QueryDiskNumber(storage, disk, m_pDeviceNumberBuffer, kDeviceNumberBufferSize, record) ? 1 : 0;
        if (!record.usable)
            g_MyLog.Log(1, L"The disk %s gave no device number (%s); it is listed as unusable",
                        record.devicePath.GetString(), SystemErrorText(::GetLastError()).GetString());
        m_arrDisks.Add(record);
        storage.CloseDevice(disk);
    }
    // stable_sort keeps the interface order among equal numbers, such as several unusable disks
    // all at 0. The unsigned comparison puts a DeviceNumber of 0xFFFFFFFF, stored as -1, last
    // rather than first.
    std::stable_sort(m_arrDisks.GetData(), m_arrDisks.GetData() + m_arrDisks.GetSize(), CompareDiskInfoByNumber);
}

// The layout is read again for every listed disk, and its style text is written back into
// m_arrDisks. A disk that cannot be opened or whose layout fails keeps an empty style text and
// adds no partitions.
void CDiskManager::EnumPartitions()
{
    m_arrPartitions.RemoveAll();
    CStorage& storage = Storage();
    for (INT_PTR d = 0; d < m_arrDisks.GetSize(); ++d) {
        disk_info& disk = m_arrDisks[d];
        HANDLE handle = storage.OpenDevice(disk.devicePath);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        if (!GetDriveLayoutEx(handle, m_pLayoutBuffer)) {
            g_MyLog.Log(1, L"Could not read the layout of disk %d: %s", disk.diskNumber,
                        SystemErrorText(::GetLastError()).GetString());
            storage.CloseDevice(handle);
            continue;
        }
        const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(m_pLayoutBuffer);
        switch (layout->PartitionStyle) {
        case PARTITION_STYLE_MBR: disk.partitionStyleText = L"MBR"; break;
        case PARTITION_STYLE_GPT: disk.partitionStyleText = L"GPT"; break;
        default: disk.partitionStyleText = L"RAW"; break;
        }
        // A RAW disk gets its style text but contributes no partition records.
        if (layout->PartitionStyle != PARTITION_STYLE_MBR && layout->PartitionStyle != PARTITION_STYLE_GPT) {
            storage.CloseDevice(handle);
            continue;
        }
        // The clamp keeps the reads inside the buffer when the disk reports more entries. For
        // example, (14592 - 48 header bytes) / 144 bytes per entry gives 101 entries.
        const DWORD maxEntries = (kLayoutBufferSize - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                                 sizeof(PARTITION_INFORMATION_EX);
        const DWORD count = layout->PartitionCount < maxEntries ? layout->PartitionCount : maxEntries;
        for (DWORD e = 0; e < count; ++e) {
            const PARTITION_INFORMATION_EX& entry = layout->PartitionEntry[e];
            // Number 0 marks an MBR slot that is unused or holds an extended container; such a
            // slot has no volume of its own.
            if (entry.PartitionNumber == 0)
                continue;
            total_partition_info record;
            record.diskNumber = disk.diskNumber;
            record.devicePath = disk.devicePath;
            record.model = disk.model;
            record.busType = disk.busType;
            record.diskUsable = disk.usable;
            record.partitionStyle = layout->PartitionStyle == PARTITION_STYLE_GPT ? 1 : 0;
            record.partitionNumber = static_cast<int>(entry.PartitionNumber);
            // For example, disk 2 partition 3 gives "2:3", the same form the drive-letter records
            // carry, so the letter lookup can match on it.
            record.key.Format(L"%d:%d", record.diskNumber, record.partitionNumber);
            // The key of a disk whose number is unknown names disk 0's partitions: no letter.
            if (record.diskUsable)
                record.driveLetter = GetDriveLetterByKey(record.key);
            // Only a partition with a letter gets its label, file system, free space and OS name;
            // the others keep empty texts and 0.
            if (!record.driveLetter.IsEmpty()) {
                GetVolumeLabelAndFileSystem(record.driveLetter, record.volumeLabel, record.fileSystem);
                ULONGLONG freeBytes = 0;
                if (storage.GetDiskFreeSpaceEx(record.driveLetter + L"\\", &freeBytes))
                    record.freeMB = static_cast<double>(freeBytes) / 1024 / 1024;
                record.osName = GetOsVersionName(record.driveLetter);
            }
            record.startingOffset = entry.StartingOffset.QuadPart;
            record.totalMB = static_cast<double>(entry.PartitionLength.QuadPart) / 1024 / 1024;
            // MBR and GPT share the same text columns, each filling them with its own fields.
            if (record.partitionStyle == 0) {
                record.typeName = MbrPartitionTypeName(entry.Mbr);
                record.bootFlagOrPartitionId = entry.Mbr.BootIndicator ? L"1" : L"0";
                record.mbrRecognizedOrGptAttributes.Format(L"%d", (int)entry.Mbr.RecognizedPartition);
                record.mbrHiddenSectorsOrGptName.Format(L"%u", (unsigned)entry.Mbr.HiddenSectors);
            } else {
                record.typeName = GptPartitionTypeName(GuidToString(entry.Gpt.PartitionType));
                record.bootFlagOrPartitionId = GuidToString(entry.Gpt.PartitionId);
                record.mbrRecognizedOrGptAttributes.Format(L"0x%0llx", (unsigned long long)entry.Gpt.Attributes);
                // The GPT name is 36 wide characters with no terminator required, so wcsnlen caps
                // the length.
                record.mbrHiddenSectorsOrGptName = CString(entry.Gpt.Name, (int)wcsnlen(entry.Gpt.Name, 36));
            }
            // A partition counts as hidden when its type name begins with "Hidden".
            record.hidden = record.typeName.Left(6) == L"Hidden" ? 1 : 0;
            m_arrPartitions.Add(record);
        }
        storage.CloseDevice(handle);
    }
}

// The search is linear and the first match wins; a key with no match, such as a partition without
// a letter, gives an empty text.
CString CDiskManager::GetDriveLetterByKey(const CString& key) const
{
    for (INT_PTR i = 0; i < m_arrDriveLetters.GetSize(); ++i) {
        if (m_arrDriveLetters[i].key == key)
            return m_arrDriveLetters[i].driveLetter;
    }
    return CString();
}

BOOL GetDriveLayoutEx(HANDLE disk, BYTE* layoutBuffer)
{
    // The buffer is zeroed so that entries the answer did not fill read as 0.
    memset(layoutBuffer, 0, CDiskManager::kLayoutBufferSize);
    DWORD returned = 0;
    return Storage().DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layoutBuffer,
                                     CDiskManager::kLayoutBufferSize, &returned);
}

bool CompareDiskInfoByNumber(const disk_info& first, const disk_info& second)
{
    return static_cast<unsigned>(first.diskNumber) < static_cast<unsigned>(second.diskNumber);
}

void GetVolumeLabelAndFileSystem(const CString& driveLetter, CString& label, CString& fileSystem)
{
    wchar_t labelBuffer[261] = {};
    wchar_t fileSystemBuffer[261] = {};
    // A trailing backslash makes the root path, so "C:" becomes "C:\". Both buffers hold 261
    // characters, MAX_PATH plus one.
    if (Storage().GetVolumeInformation(driveLetter + L"\\", labelBuffer, 261, fileSystemBuffer, 261)) {
        label = labelBuffer;
        fileSystem = fileSystemBuffer;
    }
}
