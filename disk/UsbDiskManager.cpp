/*
 * Lists the machine's USB disks and all its drive letters through the installed storage, and
 * answers lookups between device paths, disk numbers, letters and letter keys from those lists.
 * Refresh clears both lists and fills them again. EnumDisks reads paths, descriptors, sizes and
 * numbers with three buffers that the constructor allocates once and the destructor frees;
 * EnumDriveLetters reuses the number buffer. Some lookups re-read the letters first, while others
 * use the letters as last read.
 */
#include "disk/UsbDiskManager.h"
#include <winioctl.h>
#include <algorithm>
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"
#include "disk/DiskManager.h"
#include "disk/DiskQueries.h"
#include "disk/Storage.h"

namespace {
const int kUsbBus = 7;   // BusTypeUsb
}

CUsbDiskManager::CUsbDiskManager()
{
    // Value-initialised, so every buffer starts zeroed; the descriptor's Size field is then set to
    // the whole buffer's size before any query.
    m_pDescriptorBuffer = new BYTE[kDescriptorBufferSize]();
    m_pGeometryBuffer = new BYTE[kGeometryBufferSize]();
    m_pDeviceNumberBuffer = new BYTE[kDeviceNumberBufferSize]();
    reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(m_pDescriptorBuffer)->Size = kDescriptorBufferSize;
}

CUsbDiskManager::~CUsbDiskManager()
{
    delete[] m_pDescriptorBuffer;
    delete[] m_pGeometryBuffer;
    delete[] m_pDeviceNumberBuffer;
}

void CUsbDiskManager::Refresh()
{
    m_arrDisks.RemoveAll();
    m_arrDriveLetters.RemoveAll();
    m_nDevicePathCount = 0;
    EnumDisks();
    EnumDriveLetters();
}

void CUsbDiskManager::EnumDiskInterfaces()
{
    m_nDevicePathCount = ReadDiskInterfacePaths(m_szDevicePaths, kMaxDevicePaths);
}

void CUsbDiskManager::EnumDisks()
{
    m_arrDisks.RemoveAll();
    EnumDiskInterfaces();
    CStorage& storage = Storage();
    for (int i = 0; i < m_nDevicePathCount; ++i) {
        HANDLE disk = storage.OpenDeviceForReading(m_szDevicePaths[i]);
        if (disk == INVALID_HANDLE_VALUE)
            continue;
        usb_disk_info record;
        record.devicePath = m_szDevicePaths[i];
        // Non-USB disks, and disks whose descriptor cannot be read, are closed and dropped here;
        // the result of the size query below is not checked.
        if (!QueryDiskDescriptor(storage, disk, m_pDescriptorBuffer, kDescriptorBufferSize, record) ||
            record.busType != kUsbBus) {
            storage.CloseDevice(disk);
            continue;
        }
        QueryDiskSize(storage, disk, m_pGeometryBuffer, record);
        // A stick without its number would pass for disk 0, the system disk of most machines,
        // which the making steps would then partition: it is not listed at all.
        if (!QueryDiskNumber(storage, disk, m_pDeviceNumberBuffer, kDeviceNumberBufferSize, record)) {
            g_MyLog.Log(1, L"USB disk %s gave no device number (%s); it is not listed", record.devicePath.GetString(),
                        SystemErrorText(::GetLastError()).GetString());
            storage.CloseDevice(disk);
            continue;
        }
        // Only records that got a number reach the list, so every listed disk is marked usable.
        record.usable = 1;
        m_arrDisks.Add(record);
        storage.CloseDevice(disk);
    }
    // The sort is stable, so disks with equal numbers keep their enumeration order.
    std::stable_sort(m_arrDisks.GetData(), m_arrDisks.GetData() + m_arrDisks.GetSize(), CompareDiskInfoByNumber);
}

void CUsbDiskManager::EnumDriveLetters()
{
    ReadDriveLetterRecords(true, m_pDeviceNumberBuffer, kDeviceNumberBufferSize, m_arrDriveLetters);
}

int CUsbDiskManager::GetDiskNumberByPath(const CString& devicePath) const
{
    for (INT_PTR i = 0; i < m_arrDisks.GetSize(); ++i) {
        if (m_arrDisks[i].devicePath == devicePath)
            return m_arrDisks[i].diskNumber;
    }
    return -1;
}

BOOL CUsbDiskManager::AppendDiskLettersByPath(const CString& devicePath, CString& letters) const
{
    const int number = GetDiskNumberByPath(devicePath);
    if (number < 0)
        return FALSE;
    // Returns TRUE once the path is known, even if no letter matches. Letters are appended in list
    // order, such as "E:" then "F:" for disk 2.
    for (INT_PTR i = 0; i < m_arrDriveLetters.GetSize(); ++i) {
        if (m_arrDriveLetters[i].diskNumber == number)
            letters += m_arrDriveLetters[i].driveLetter;
    }
    return TRUE;
}

void CUsbDiskManager::GetDiskLetter(int& diskNumber, int& count, CString& letter)
{
    EnumDriveLetters();
    count = 0;
    letter.Empty();
    // With E: and F: on disk 2, count ends at 2 and letter at "F:", the later of the two.
    for (INT_PTR i = 0; i < m_arrDriveLetters.GetSize(); ++i) {
        if (m_arrDriveLetters[i].diskNumber == diskNumber) {
            ++count;
            letter = m_arrDriveLetters[i].driveLetter;
        }
    }
}

BOOL CUsbDiskManager::FindLetterByKey(const CString& key, CString& letter, BOOL reread)
{
    if (reread)
        EnumDriveLetters();
    letter.Empty();
    for (INT_PTR i = 0; i < m_arrDriveLetters.GetSize(); ++i) {
        if (m_arrDriveLetters[i].key == key) {
            letter = m_arrDriveLetters[i].driveLetter;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CUsbDiskManager::GetFirstDiskLetter(int& diskNumber, CString& letter) const
{
    letter.Empty();
    for (INT_PTR i = 0; i < m_arrDriveLetters.GetSize(); ++i) {
        if (m_arrDriveLetters[i].diskNumber == diskNumber) {
            letter = m_arrDriveLetters[i].driveLetter;
            break;
        }
    }
    return TRUE;
}

BOOL CUsbDiskManager::IsFixedMediaDisk(int diskNumber) const
{
    // A number that is not in the list answers FALSE, as a removable stick would.
    for (INT_PTR i = 0; i < m_arrDisks.GetSize(); ++i) {
        if (m_arrDisks[i].diskNumber == diskNumber)
            return m_arrDisks[i].removableMedia ? FALSE : TRUE;
    }
    return FALSE;
}
