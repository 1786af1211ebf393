// Temporary drive letters for the inventory: the boot entries need a path into partitions that
// have no letter (typically the EFI system partition).
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "disk/DiskManager.h"
#include "disk/DriveLetters.h"
#include "disk/Storage.h"

void CDiskManager::AssignTempDriveLetters()
{
    if (m_bTempLettersAssigned)
        return;
    for (INT_PTR i = 0; i < m_arrPartitions.GetSize(); ++i) {
        total_partition_info& partition = m_arrPartitions[i];
        // A disk of unknown number: its key would name another disk's partition.
        if (partition.busType == BusTypeUsb || !partition.diskUsable)
            continue;
        if (!partition.driveLetter.IsEmpty() || partition.typeName == L"MSR")
            continue;
        partition.driveLetter = DefinePartitionDriveLetter(partition.key);
        if (!partition.driveLetter.IsEmpty()) {
            partition.tempDriveLetter = partition.driveLetter;
            GetVolumeLabelAndFileSystem(partition.driveLetter, partition.volumeLabel, partition.fileSystem);
            ULONGLONG freeBytes = 0;
            if (Storage().GetDiskFreeSpaceEx(partition.driveLetter + L"\\", &freeBytes))
                partition.freeMB = static_cast<double>(freeBytes) / 1024 / 1024;
            partition.osName = GetOsVersionName(partition.driveLetter);
        }
        if (theApp.m_bDebugMode) {
            CString message;
            message.Format(L"没有盘符的分区编号%s获取盘符情况%s", partition.key.GetString(), partition.driveLetter.GetString());
            ShowMyMessageBox(message, MB_ICONINFORMATION, FALSE, 10);
        }
    }
    m_bTempLettersAssigned = 1;
}

void CDiskManager::RemoveTempDriveLetters()
{
    if (!m_bTempLettersAssigned)
        return;
    for (INT_PTR i = 0; i < m_arrPartitions.GetSize(); ++i) {
        total_partition_info& partition = m_arrPartitions[i];
        if (partition.tempDriveLetter.IsEmpty())
            continue;
        RemovePartitionDriveLetter(partition.key, partition.tempDriveLetter);
        // The letter may go to another volume next; no later step may write through it.
        partition.driveLetter.Empty();
        partition.tempDriveLetter.Empty();
        partition.fileSystem.Empty();
        partition.volumeLabel.Empty();
        partition.osName.Empty();
        partition.freeMB = 0;
    }
    m_bTempLettersAssigned = 0;
}
