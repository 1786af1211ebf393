/*
 * Reads sector 0 of a physical disk through the storage layer and inspects its four 16-byte
 * partition entries, which start at byte 446. In each entry, byte 8 holds the start sector and
 * byte 12 the sector count, both little-endian.
 */
#include "app/sysinfo/MbrSector.h"
#include "app/MyLog.h"
#include "classlib/CString.h"
#include "disk/Storage.h"
#include "classlib/SystemErrorText.h"

namespace {
const int kEntriesOffset = 446;
const int kEntrySize = 16;

DWORD ReadLittleEndian32(const BYTE* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

DWORD EntryStart(const BYTE* sector, int entry)
{
    return ReadLittleEndian32(sector + kEntriesOffset + entry * kEntrySize + 8);
}

bool EntryUsed(const BYTE* sector, int entry)
{
    // An entry is taken as used when its sector count is not zero.
    return ReadLittleEndian32(sector + kEntriesOffset + entry * kEntrySize + 12) != 0;
}
}  // namespace

BOOL ReadMbrSector(int diskNumber, BYTE* sector)
{
    CString path;
    path.Format(L"\\\\.\\PhysicalDrive%d", diskNumber);
    CStorage& storage = Storage();
    HANDLE disk = storage.OpenDevice(path);
    if (disk == INVALID_HANDLE_VALUE) {
        g_MyLog.Log(1, L"Could not open %s: %s", static_cast<LPCWSTR>(path),
                    SystemErrorText(::GetLastError()).GetString());
        return FALSE;
    }
    // Reads 512 bytes from offset 0, and the device is closed whether the read succeeded or not.
    const BOOL read = storage.ReadSectors(disk, 0, sector, 512);
    if (!read)
        g_MyLog.Log(1, L"Could not read the first sector of %s: %s", static_cast<LPCWSTR>(path),
                    SystemErrorText(::GetLastError()).GetString());
    storage.CloseDevice(disk);
    return read;
}

BOOL IsFirstPartitionEntry0(const BYTE* sector)
{
    int winner = -1;
    DWORD lowest = 0;
    for (int entry = 0; entry < 4; ++entry) {
        if (!EntryUsed(sector, entry))
            continue;
        const DWORD start = EntryStart(sector, entry);
        // An entry 0 that starts at 0xFFFFFFFF does not count.
        if (entry == 0 && start == 0xFFFFFFFF)
            continue;
        // Because the comparison is strict, a tie keeps the lower entry.
        if (winner < 0 || start < lowest) {
            winner = entry;
            lowest = start;
        }
    }
    return winner == 0;
}

double GetFirstPartitionOffsetMB(const BYTE* sector)
{
    DWORD lowest = 0xFFFFFFFF;
    for (int entry = 0; entry < 4; ++entry) {
        if (EntryUsed(sector, entry) && EntryStart(sector, entry) < lowest)
            lowest = EntryStart(sector, entry);
    }
    // A lowest start of 2048 gives 2048 × 512 / 1048576 = 1.0 MB; with no used entry, 0xFFFFFFFF
    // gives about 2097152 MB.
    return static_cast<double>(lowest) * 512 / 1024 / 1024;
}
