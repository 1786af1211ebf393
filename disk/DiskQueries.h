#pragma once
// The storage queries both disk inventories make of an opened disk or of the drive letters, in
// the platform's byte layouts. Each fills only what its query answered; the callers decide what
// a failed query means for their list and say so in the log.
#include <windows.h>
#include "classlib/CArray.h"
#include "disk/DiskRecords.h"

class CStorage;

// The interface paths of the present disks into paths (at most maxPaths, the rest emptied);
// returns how many were stored.
int ReadDiskInterfacePaths(CString* paths, int maxPaths);
// Every fixed or removable drive letter with the disk and partition its volume lies on, in the
// order of the drive strings. forReading opens the volumes for reading only.
void ReadDriveLetterRecords(bool forReading, BYTE* numberBuffer, DWORD numberBufferSize,
                            CArray<driver_letter_info, driver_letter_info&>& letters);
// Bus type, removable flag and model (vendor then product, untrimmed) from the descriptor.
BOOL QueryDiskDescriptor(CStorage& storage, HANDLE disk, BYTE* descriptorBuffer, DWORD bufferSize, disk_info& record);
// The size from the media geometry, kept in geometryBuffer as a DISK_GEOMETRY.
BOOL QueryDiskSize(CStorage& storage, HANDLE disk, BYTE* geometryBuffer, disk_info& record);
BOOL QueryDiskNumber(CStorage& storage, HANDLE disk, BYTE* numberBuffer, DWORD bufferSize, disk_info& record);
