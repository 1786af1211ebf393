/*
 * Picks the exit code after AddPeBootEntries failed: any bootable partition means bcdedit itself
 * failed, while none means there was nowhere to write.
 */
#include "app/RunExitCode.h"
#include "disk/DiskManager.h"

RunExitCode ExitCodeOfFailedBootEntries(const CDiskManager& disks, CString& reason)
{
    const auto& partitions = disks.m_arrPartitions;
    for (int i = 0; i < partitions.GetSize(); ++i) {
        if (disks.IsBootablePartition(partitions[i])) {
            reason = L"the PE boot entries could not be added completely (bcdedit failed)";
            return kExitBootEntriesIncomplete;
        }
    }
    // Also reached when the partition list is empty.
    reason = L"no active or EFI system partition to hold the PE boot entries";
    return kExitNoBootablePartition;
}
