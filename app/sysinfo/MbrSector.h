#pragma once
// The master boot record of a disk, read raw, and where its first partition starts.
#include <windows.h>

// Reads the first 512 bytes of "\\.\PhysicalDrive<diskNumber>" through the storage seam.
BOOL ReadMbrSector(int diskNumber, BYTE* sector);
// TRUE when partition entry 0 is the used entry with the lowest start sector.
BOOL IsFirstPartitionEntry0(const BYTE* sector);
// The lowest start sector of the used entries in megabytes (0xFFFFFFFF sectors when none).
double GetFirstPartitionOffsetMB(const BYTE* sector);
