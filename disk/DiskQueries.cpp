/*
 * The storage queries shared by the disk inventories, each issuing one device I/O control through
 * Storage() and copying the answer from a caller-owned buffer into a record. The buffers belong to
 * the caller and are reused from one call to the next, so each answer is read out before the next
 * query into the same buffer. The drive-letter walk opens every fixed or removable volume and asks
 * which disk and partition it lies on, producing the "disk:partition" key that partitions are
 * later matched by. A failed disk query leaves the record's fields as they were, so the caller's
 * defaults stand.
 */
#include "disk/DiskQueries.h"
#include <winioctl.h>
#include <cstring>
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"
#include "disk/DiskManager.h"
#include "disk/Storage.h"

namespace {
// The ANSI text at offset in the descriptor, or empty when the offset is 0 or leads outside the
// bytes the query returned.
CString DescriptorText(const BYTE* descriptor, DWORD returned, DWORD offset)
{
    // The text may not run past the bytes returned. For example, with offset 20 and 60 bytes
    // returned, at most 40 bytes are scanned for the terminator.
    if (offset == 0 || offset >= returned)
        return CString();
    const char* text = reinterpret_cast<const char*>(descriptor + offset);
    const size_t length = strnlen(text, returned - offset);
    return CString(CStringA(text, static_cast<int>(length)));
}
}  // namespace

int ReadDiskInterfacePaths(CString* paths, int maxPaths)
{
    // Every slot is emptied first so that those past the stored count read as empty.
    for (int i = 0; i < maxPaths; ++i)
        paths[i].Empty();
    return Storage().EnumDiskInterfacePaths(paths, maxPaths);
}

void ReadDriveLetterRecords(bool forReading, BYTE* numberBuffer, DWORD numberBufferSize,
                            CArray<driver_letter_info, driver_letter_info&>& letters)
{
    letters.RemoveAll();
    CStorage& storage = Storage();
    // A first call with no buffer returns the size needed; 0 there means no drive strings, and the
    // walk ends before any allocation.
    const DWORD length = storage.GetLogicalDriveStrings(0, nullptr);
    if (length == 0)
        return;
    // One extra zeroed character makes sure the list ends in two nulls, which is what ends the
    // walk.
    wchar_t* roots = new wchar_t[length + 1]();
    storage.GetLogicalDriveStrings(length, roots);
    for (const wchar_t* root = roots; *root; root += wcslen(root) + 1) {
        const UINT type = storage.GetDriveType(root);
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE)
            continue;
        CString letter(root);
        // The trailing backslash is cut so that "C:\" becomes "C:", and the volume is opened as
        // "\\.\C:".
        letter.Truncate(letter.GetLength() - 1);
        const CString volumePath = L"\\\\.\\" + letter;
        HANDLE volume = forReading ? storage.OpenDeviceForReading(volumePath) : storage.OpenDevice(volumePath);
        if (volume == INVALID_HANDLE_VALUE) {
            g_MyLog.Log(1, L"Could not open the volume %s: %s", letter.GetString(),
                        SystemErrorText(::GetLastError()).GetString());
            continue;
        }
        DWORD returned = 0;
        // A volume whose number query fails is skipped without a record, just like one that cannot
        // be opened.
        if (storage.DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, numberBuffer,
                                    numberBufferSize, &returned)) {
            const auto* number = reinterpret_cast<const STORAGE_DEVICE_NUMBER*>(numberBuffer);
            driver_letter_info record;
            record.driveLetter = letter;
            record.diskNumber = static_cast<int>(number->DeviceNumber);
            record.partitionNumber = static_cast<int>(number->PartitionNumber);
            record.key.Format(L"%d:%d", record.diskNumber, record.partitionNumber);
            letters.Add(record);
        }
        storage.CloseDevice(volume);
    }
    delete[] roots;
}

BOOL QueryDiskDescriptor(CStorage& storage, HANDLE disk, BYTE* descriptorBuffer, DWORD bufferSize, disk_info& record)
{
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    if (!storage.DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), descriptorBuffer,
                                 bufferSize, &returned))
        return FALSE;
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptorBuffer);
    record.busType = descriptor->BusType;
    record.removableMedia = descriptor->RemovableMedia;
    // Vendor and product are joined without a blank; if one offset is missing, the other text
    // alone remains.
    record.model = DescriptorText(descriptorBuffer, returned, descriptor->VendorIdOffset) +
                   DescriptorText(descriptorBuffer, returned, descriptor->ProductIdOffset);
    return TRUE;
}

BOOL QueryDiskSize(CStorage& storage, HANDLE disk, BYTE* geometryBuffer, disk_info& record)
{
    // GPTR gives zeroed fixed memory of 520 bytes for the media-types answer.
    BYTE* mediaTypes = static_cast<BYTE*>(::GlobalAlloc(GPTR, CDiskManager::kMediaTypesBufferSize));
    if (!mediaTypes)
        return FALSE;
    DWORD returned = 0;
    const BOOL answered = storage.DeviceIoControl(disk, IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, mediaTypes,
                                                  CDiskManager::kMediaTypesBufferSize, &returned);
    if (answered) {
        const auto* media = reinterpret_cast<const GET_MEDIA_TYPES*>(mediaTypes);
        // Only the first media entry is read.
        const auto& info = media->MediaInfo[0].DeviceSpecific.DiskInfo;
        auto* geometry = reinterpret_cast<DISK_GEOMETRY*>(geometryBuffer);
        geometry->Cylinders = info.Cylinders;
        geometry->MediaType = static_cast<MEDIA_TYPE>(info.MediaType);
        geometry->TracksPerCylinder = info.TracksPerCylinder;
        geometry->SectorsPerTrack = info.SectorsPerTrack;
        geometry->BytesPerSector = info.BytesPerSector;
        // The size is cylinders times tracks times sectors times bytes, computed in 64 bits. For
        // example, 1000 × 255 × 63 × 512 = 8225280000 bytes.
        record.sizeBytes = geometry->Cylinders.QuadPart * static_cast<__int64>(geometry->TracksPerCylinder) *
                           geometry->SectorsPerTrack * geometry->BytesPerSector;
    }
    // The allocation must not change the query's error for the caller's log line.
    const DWORD error = ::GetLastError();
    ::GlobalFree(mediaTypes);
    ::SetLastError(error);
    return answered;
}

BOOL QueryDiskNumber(CStorage& storage, HANDLE disk, BYTE* numberBuffer, DWORD bufferSize, disk_info& record)
{
    DWORD returned = 0;
    if (!storage.DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, numberBuffer, bufferSize, &returned))
        return FALSE;
    // The DWORD device number is stored as int; a value above INT_MAX reads as negative.
    record.diskNumber = static_cast<int>(reinterpret_cast<const STORAGE_DEVICE_NUMBER*>(numberBuffer)->DeviceNumber);
    return TRUE;
}
