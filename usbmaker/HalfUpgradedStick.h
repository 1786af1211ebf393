#pragma once
// How the next upgrade knows a stick that an upgrade left half done: by its partition table,
// which a stop cannot change, not by what the EFI partition in front holds (a stop in the format
// leaves it RAW or without its label, and the user may have written onto it since).
#include <windows.h>
#include "disk/VolumePlace.h"

// The disk's table is the one an upgrade leaves while it shows the EFI partition.
bool IsLeftHalfUpgraded(int disk);
// Where the partition of a table entry lies on the disk.
VolumePlace PlaceOfEntry(int disk, const BYTE* mbr, int entry);
