// The download folder: another NTFS partition of the system disk with room, then any such
// partition, then the system drive itself.
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "disk/DiskManager.h"

namespace {
// Lent letters are excluded: those letters are taken back later, and a folder reached through one
// would go with them.
bool QualifiesForImages(const total_partition_info& partition, double wantedFreeMb)
{
    return partition.busType != BusTypeUsb && partition.diskUsable && !partition.driveLetter.IsEmpty() &&
           partition.tempDriveLetter.IsEmpty() && partition.fileSystem == L"NTFS" && partition.freeMB >= wantedFreeMb;
}

// The folder exists afterwards (found or made); only its last level is created.
bool EnsureFolder(const CString& path)
{
    if (::PathFileExistsW(path))
        return true;
    // CreateDirectory makes only the last level, so the call fails when the parent is missing.
    return ::CreateDirectoryW(path, nullptr) && ::PathFileExistsW(path);
}
}  // namespace

// systemPartition is an index into m_arrPartitions; an index out of range or on an unusable disk
// skips the same-disk step. The storage mode follows the step that succeeds: 1 same disk, 2 any
// disk, 3 system drive, 0 none.
CString CDiskManager::ChooseImageFolder(CString& folderName, int systemPartition, double wantedFreeMb)
{
    theApp.m_nStorageMode = 1;
    const INT_PTR count = m_arrPartitions.GetSize();
    if (count > 0) {
        const bool systemKnown = systemPartition >= 0 && systemPartition < count &&
                                 m_arrPartitions[systemPartition].diskUsable;
        if (systemKnown) {
            const int systemDisk = m_arrPartitions[systemPartition].diskNumber;
            // The walk runs from the last index down, so partitions later in the list are tried
            // first.
            for (INT_PTR i = count - 1; i >= 0; --i) {
                const total_partition_info& partition = m_arrPartitions[i];
                if (i == systemPartition || partition.diskNumber != systemDisk || !QualifiesForImages(partition, wantedFreeMb))
                    continue;
                const CString path = partition.driveLetter + L"\\" + folderName;
                if (EnsureFolder(path)) {
                    g_MyLog.Log(1, L"Download folder %s (storage mode 1)", path.GetString());
                    return path;
                }
            }
        }
        // This pass still skips the system partition and tries again the same-disk partitions
        // whose folder could not be made.
        theApp.m_nStorageMode = 2;
        for (INT_PTR i = count - 1; i >= 0; --i) {
            const total_partition_info& partition = m_arrPartitions[i];
            if (i == systemPartition || !QualifiesForImages(partition, wantedFreeMb))
                continue;
            const CString path = partition.driveLetter + L"\\" + folderName;
            if (EnsureFolder(path)) {
                g_MyLog.Log(1, L"Download folder %s (storage mode 2)", path.GetString());
                return path;
            }
        }
    }
    theApp.m_nStorageMode = 3;
    const CString path = theApp.m_strSystemDrive + L"\\" + folderName;
    // An empty system drive would give a path under the current drive's root, so it is refused.
    if (!theApp.m_strSystemDrive.IsEmpty() && EnsureFolder(path)) {
        g_MyLog.Log(1, L"Download folder %s (storage mode 3)", path.GetString());
        return path;
    }
    theApp.m_nStorageMode = 0;
    g_MyLog.Log(1, L"No download folder could be made");
    return CString();
}
