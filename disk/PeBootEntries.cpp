// All PE boot entries of the machine: every bootable partition gets the main entry; on a legacy
// system the system disk's boot.ini gets one too; with the image copied to the system drive the
// system disk also gets the backup entry. And the permanent local PE of the USB maker page.
#include <shlwapi.h>
#include "app/util/FileUtil.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "classlib/CStdioFile.h"
#include "classlib/SystemErrorText.h"
#include "disk/BootEntryTools.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"

// Not on USB, on a disk that gave its device number, with a letter that leads to files, and either
// the active partition of an MBR disk or the EFI system partition of a GPT disk.
BOOL CDiskManager::IsBootablePartition(const total_partition_info& partition) const
{
    if (partition.busType == BusTypeUsb || !partition.diskUsable || partition.driveLetter.IsEmpty())
        return FALSE;
    if (!::PathFileExistsW(partition.driveLetter + L"\\"))
        return FALSE;
    if (partition.partitionStyle == 0)
        return partition.bootFlagOrPartitionId == L"1";
    return partition.typeName == L"ESP";
}

BOOL CDiskManager::IsOnSystemDisk(const total_partition_info& partition) const
{
    const int system = theApp.m_nSystemPartition;
    if (system < 0 || system >= m_arrPartitions.GetSize() || !m_arrPartitions[system].diskUsable ||
        !partition.diskUsable)
        return FALSE;
    return partition.diskNumber == m_arrPartitions[system].diskNumber;
}

namespace {
CString SystemBootCopyOfImage()
{
    return theApp.m_strSystemDrive + L"\\boot\\" + g_PeImageFile;
}

CString LocalPeMarkerPath()
{
    return theApp.m_strSystemDrive + L"\\boot\\localpe" + theApp.m_strOemPrefix;
}

CString ImagePath()
{
    return JoinDriveFolder(g_PeImageDrive, g_PeImageFolder) + L"\\" + g_PeImageFile;
}
}  // namespace

BOOL CDiskManager::AddPeBootEntries(int notDefault)
{
    if (!HasPeImagePath()) {
        g_MyLog.Log(1, L"No PE image: no boot entries added");
        return FALSE;
    }
    AssignTempDriveLetters();
    bool imageCopied = false;
    if (theApp.m_nStorageMode == 2) {
        // The image lies on another disk, which the PE may not see: the backup entry boots a copy.
        CopyFileToPath(ImagePath(), SystemBootCopyOfImage(), TRUE);
        imageCopied = ::PathFileExistsW(SystemBootCopyOfImage()) != FALSE;
    }
    BOOL allWritten = TRUE;
    int entries = 0;
    for (INT_PTR i = 0; i < m_arrPartitions.GetSize(); ++i) {
        const total_partition_info partition = m_arrPartitions[i];
        if (!IsBootablePartition(partition))
            continue;
        int entryNotDefault = notDefault;
        const BOOL onSystemDisk = IsOnSystemDisk(partition);
        if (theApp.m_bLegacyOs && onSystemDisk) {
            AddBootIniEntry(partition.driveLetter, entryNotDefault);
            entryNotDefault = 0;
        }
        if (!AddBcdEntry(partition.driveLetter, partition.partitionStyle, entryNotDefault))
            allWritten = FALSE;
        if (imageCopied && onSystemDisk && !AddBackupBcdEntry(partition.driveLetter, partition.partitionStyle, entryNotDefault, 0))
            allWritten = FALSE;
        ++entries;
    }
    if (entries == 0) {
        g_MyLog.Log(1, L"No bootable partition: no boot entries added");
        return FALSE;
    }
    g_MyLog.Log(1, L"PE boot entries on %d partitions: %s", entries, allWritten ? L"complete" : L"not complete");
    return allWritten;
}

BOOL CDiskManager::InstallLocalPe()
{
    if (!HasPeImagePath()) {
        g_MyLog.Log(1, L"No PE image: no local PE");
        return FALSE;
    }
    AssignTempDriveLetters();
    CopyFileToPath(ImagePath(), SystemBootCopyOfImage(), TRUE);

    SYSTEMTIME now = {};
    GetBootEntryTime(&now);
    CString line;
    line.Format(L"%d-%.2d-%.2d-%d-%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    CStdioFile marker;
    BOOL result = FALSE;
    CFileException openError;
    if (marker.Open(LocalPeMarkerPath(), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &openError)) {
        try {
            marker.WriteString(line);
            result = TRUE;
        } catch (CFileException* error) {
            g_MyLog.Log(1, L"Could not write the local-PE marker %s: %s", LocalPeMarkerPath().GetString(),
                        SystemErrorText(static_cast<DWORD>(error->m_lOsError)).GetString());
            error->Delete();
        }
        marker.Close();
    } else {
        g_MyLog.Log(1, L"Could not create the local-PE marker %s: %s", LocalPeMarkerPath().GetString(),
                    SystemErrorText(static_cast<DWORD>(openError.m_lOsError)).GetString());
    }

    if (result) {
        result = FALSE;
        for (INT_PTR i = 0; i < m_arrPartitions.GetSize(); ++i) {
            const total_partition_info partition = m_arrPartitions[i];
            if (!IsBootablePartition(partition) || !IsOnSystemDisk(partition))
                continue;
            if (theApp.m_bLegacyOs)
                AddBootIniEntry(partition.driveLetter, 1);
            result = AddBackupBcdEntry(partition.driveLetter, partition.partitionStyle, 1, 1);
            break;
        }
    }
    RemoveTempDriveLetters();
    return result;
}

BOOL CDiskManager::RemovePeBootEntries()
{
    AssignTempDriveLetters();
    if (HasPeImagePath())
        DeleteFileForce(SystemBootCopyOfImage());
    DeleteFileForce(LocalPeMarkerPath());
    BOOL found = FALSE;
    for (INT_PTR i = 0; i < m_arrPartitions.GetSize(); ++i) {
        const total_partition_info partition = m_arrPartitions[i];
        if (!IsBootablePartition(partition) || !IsOnSystemDisk(partition))
            continue;
        if (theApp.m_bLegacyOs)
            RemoveBootIniEntry(partition.driveLetter);
        RemoveBcdEntries(partition.driveLetter, partition.partitionStyle);
        found = TRUE;
        break;
    }
    RemoveTempDriveLetters();
    return found;
}
