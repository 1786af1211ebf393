#pragma once
// Where the volume under a drive letter lies: its disk and its first byte there, as the volume
// itself answers (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS). A partition's number may change while
// its disk stays attached; its place does not.
#include <windows.h>
#include "classlib/CString.h"

struct VolumePlace {
    int diskNumber = -1;
    ULONGLONG startingOffset = 0;   // bytes from the disk's start
    ULONGLONG length = 0;           // bytes
};

// The same partition: the same disk, start and length.
inline bool SamePlace(const VolumePlace& a, const VolumePlace& b)
{
    return a.diskNumber == b.diskNumber && a.startingOffset == b.startingOffset && a.length == b.length;
}

// The place of the volume under letter ("E:"); false when it cannot be opened, does not answer,
// or spans more than one extent (no partition of a single disk).
bool QueryVolumePlace(const CString& letter, VolumePlace& place);
// The letter ("E:") under which the partition at place shows now, the letters read anew; empty
// when it shows under none. Whatever numbers the partitions carry at the moment.
CString LetterOfVolumeAt(const VolumePlace& place);
