#pragma once
// What an upgrade asks of a stick before it touches it: room enough in its UD area, a partition
// table in the order a making leaves (the data partition in the first entry and first on the
// disk, the EFI partition in the second), room in front of the first partition for the MBR boot
// code when there is no UD area, and an EFI partition large enough for the new files.
#include <windows.h>

struct UpgradeSizes {
    int requiredUdMb = 0;     // the UD area the new files need
    double efiBaseMb = 0;     // the EFI partition's need without the add-on pack
};

// Sizes in MB of the UD pack, the PE whose ISO goes into the UD area (record 0, as the making
// writes it), the USB PE record and the add-on pack, as fractions.
UpgradeSizes UpgradeSizesOf(double udPackMb, double udPeMb, double usbPeMb, double addOnMb);
// With a UD area the add-on pack goes there; without one it lies in the EFI partition.
int RequiredEfiMb(const UpgradeSizes& sizes, bool hasUdArea, double addOnMb);
// The UD area's data size is below the need less 50 MB (compared unsigned, as fbinst counts).
bool UdAreaTooSmall(unsigned int udDataMb, int requiredUdMb);
// The UD area is made anew of an 8 MB primary part and an extended part of the need less 20 MB;
// it must fit in front of the first partition (firstPartitionMb: where that one starts), or the
// rebuild fails after the old area is gone.
bool UdAreaRebuildFits(double firstPartitionMb, int requiredUdMb);
// The extended part the UD area is made anew with.
int RebuiltUdExtendedMb(int requiredUdMb);

enum UpgradeMbrVerdict {
    kUpgradeMbrFits,
    kUpgradeMbrIrregular,        // the first partition on the disk is not in entry 0
    kUpgradeMbrNoRoomInFront,    // no UD area and less than 1 MB before the first partition
    kUpgradeEfiTooSmall,         // entry 1 is smaller than the EFI partition must be
};

// The EFI partition's size in whole MB: entry 1's sector count / 2048.
unsigned int EfiPartitionMb(const BYTE* sector);
// The partition-table checks, in their order, on sector 0 of the stick.
UpgradeMbrVerdict CheckUpgradeMbr(const BYTE* sector, bool hasUdArea, int requiredEfiMb);
// The debug-mode text of a refusal (null for kUpgradeMbrFits).
const wchar_t* UpgradeMbrRefusalText(UpgradeMbrVerdict verdict);

// The table an upgrade leaves while it shows the EFI partition (bootice's first entry taken by
// the second partition): two partitions, the one of entry 0 behind the one of entry 1.
bool IsEfiPartitionLeftInFront(const BYTE* sector);
// The table an upgrade leaves while it shows the EFI partition, told from any user's table by what
// a stop cannot change: two entries in the reverse of their order on the disk, the one in front
// (the EFI partition a making puts at the end of the stick) the smaller.
bool IsHalfUpgradedTable(const BYTE* sector);
// Where an entry's partition lies on the disk, in bytes (the sector read as 512 bytes).
ULONGLONG EntryStartByte(const BYTE* sector, int entry);
ULONGLONG EntryLengthBytes(const BYTE* sector, int entry);
// The entry's partition type byte.
BYTE EntryType(const BYTE* sector, int entry);
