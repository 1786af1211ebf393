/*
 * Turns the sizes of the packages to install into the room an upgrade needs in the UD area and in
 * the EFI partition, and checks a stick's sector 0 against these needs. Partition entries are read
 * from the MBR table at byte 446, 16 bytes each, with little-endian 32-bit start and length
 * fields. CheckUpgradeMbr runs its checks in a fixed order and returns the first one that fails;
 * UpgradeMbrRefusalText turns that verdict into text. The remaining helpers read single fields of
 * an entry, or recognise the table a stopped upgrade leaves behind.
 */
#include "usbmaker/UpgradeChecks.h"
#include "app/sysinfo/MbrSector.h"
#include "usbmaker/StickSizes.h"

namespace {
const int kEntriesOffset = 446;
const int kEntrySize = 16;
const int kUdSlackMb = 50;
const int kUdPrimaryMb = 8;

DWORD EntryValue(const BYTE* sector, int entry, int offset)
{
    const BYTE* value = sector + kEntriesOffset + entry * kEntrySize + offset;
    // The top byte is widened to DWORD before the 24-bit shift, so a byte of 0x80 or more does not
    // reach the sign bit of an int.
    return value[0] | (value[1] << 8) | (value[2] << 16) | (static_cast<DWORD>(value[3]) << 24);
}

DWORD EntryStart(const BYTE* sector, int entry)
{
    // Offset 8 of an MBR entry holds the first sector of the partition; offset 12 holds its sector
    // count.
    return EntryValue(sector, entry, 8);
}

DWORD EntrySectors(const BYTE* sector, int entry)
{
    return EntryValue(sector, entry, 12);
}
}  // namespace

UpgradeSizes UpgradeSizesOf(double udPackMb, double udPeMb, double usbPeMb, double addOnMb)
{
    UpgradeSizes sizes;
    // The 50 MB slack is included in the UD need: for example 200 + 50 + 300 + 400 + 100 MB gives
    // 1050.
    sizes.requiredUdMb = WholeMb(udPackMb + kUdSlackMb + udPeMb + usbPeMb + addOnMb);
    sizes.efiBaseMb = usbPeMb + 100;
    return sizes;
}

int RequiredEfiMb(const UpgradeSizes& sizes, bool hasUdArea, double addOnMb)
{
    // Without a UD area, the add-on pack is added to the EFI need: a base of 400 with 100 MB of
    // add-ons gives 500.
    return hasUdArea ? WholeMb(sizes.efiBaseMb) : WholeMb(sizes.efiBaseMb + addOnMb);
}

bool UdAreaTooSmall(unsigned int udDataMb, int requiredUdMb)
{
    // For example, a need of 1000 MB allows 950. A UD area of 900 MB is then too small, while one
    // of 950 MB is large enough.
    return udDataMb < static_cast<unsigned int>(requiredUdMb - kUdSlackMb);
}

int RebuiltUdExtendedMb(int requiredUdMb)
{
    return requiredUdMb - 20;
}

bool UdAreaRebuildFits(double firstPartitionMb, int requiredUdMb)
{
    // For example, a need of 1000 MB gives 8 + 980 = 988, so the first partition must start at 988
    // MB or later.
    return kUdPrimaryMb + RebuiltUdExtendedMb(requiredUdMb) <= firstPartitionMb;
}

unsigned int EfiPartitionMb(const BYTE* sector)
{
    // 2048 sectors of 512 bytes make one MB, and the division cuts down: 204799 sectors give 99.
    return EntrySectors(sector, 1) / 2048;
}

UpgradeMbrVerdict CheckUpgradeMbr(const BYTE* sector, bool hasUdArea, int requiredEfiMb)
{
    // The checks run in this order and the first one that fails decides the verdict.
    if (!IsFirstPartitionEntry0(sector))
        return kUpgradeMbrIrregular;
    // grub4dos's boot code needs the room in front of the first partition.
    if (!hasUdArea && GetFirstPartitionOffsetMB(sector) < 1.0)
        return kUpgradeMbrNoRoomInFront;
    if (EfiPartitionMb(sector) < static_cast<unsigned int>(requiredEfiMb))
        return kUpgradeEfiTooSmall;
    return kUpgradeMbrFits;
}

const wchar_t* UpgradeMbrRefusalText(UpgradeMbrVerdict verdict)
{
    switch (verdict) {
    case kUpgradeMbrIrregular: return L"获取MBR分区排列不规则,无法升级";
    case kUpgradeMbrNoRoomInFront: return L"第一个分区前面空闲空间小地1M,无法升级";
    case kUpgradeEfiTooSmall: return L"EFI分区太小,无法升级";
    case kUpgradeMbrFits: break;
    }
    // kUpgradeMbrFits, or any value outside the enum, gives null.
    return nullptr;
}

bool IsEfiPartitionLeftInFront(const BYTE* sector)
{
    // Exactly entries 0 and 1 are in use, and the partition of entry 1 starts before the partition
    // of entry 0.
    return EntrySectors(sector, 0) != 0 && EntrySectors(sector, 1) != 0 && EntrySectors(sector, 2) == 0 &&
           EntrySectors(sector, 3) == 0 && EntryStart(sector, 1) < EntryStart(sector, 0);
}

bool IsHalfUpgradedTable(const BYTE* sector)
{
    // In addition, the partition of entry 0 has fewer sectors than the partition of entry 1.
    return IsEfiPartitionLeftInFront(sector) && EntrySectors(sector, 0) < EntrySectors(sector, 1);
}

ULONGLONG EntryStartByte(const BYTE* sector, int entry)
{
    // Multiplied in 64 bits, so starts beyond 4 GiB (8,388,608 sectors and up) do not overflow.
    return static_cast<ULONGLONG>(EntryStart(sector, entry)) * 512;
}

ULONGLONG EntryLengthBytes(const BYTE* sector, int entry)
{
    return static_cast<ULONGLONG>(EntrySectors(sector, entry)) * 512;
}

BYTE EntryType(const BYTE* sector, int entry)
{
    return sector[kEntriesOffset + entry * kEntrySize + 4];
}
