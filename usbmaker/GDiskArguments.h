#pragma once
// GDisk's command forms. GDisk counts disks from 1, so every form takes the confirmed stick and
// adds the one itself: nowhere else may that number be made.
#include "classlib/CString.h"

class ConfirmedStick;

CString GDiskDeleteAllArguments(const ConfirmedStick& stick);
// Deletes partition 1 (the one that only reserved the room of the UD area).
CString GDiskDeleteFirstArguments(const ConfirmedStick& stick);
// A partition labelled EFI of sizeMB at the end of the disk, formatted with GDisk's default.
CString GDiskCreateEfiArguments(const ConfirmedStick& stick, int sizeMB);
// A partition of sizeMB that only reserves room.
CString GDiskCreateReserveArguments(const ConfirmedStick& stick, int sizeMB);
// An NTFS partition labelled DATA over the rest of the disk; aligned to 1 MB or not.
CString GDiskCreateDataArguments(const ConfirmedStick& stick);
CString GDiskCreateAlignedDataArguments(const ConfirmedStick& stick);
