// Whether an entry of the ISO writer's disk list names the stick the writer is to write.
#include <gtest/gtest.h>
#include "usbmaker/UltraIsoDiskEntry.h"

namespace {

struct EntryCase {
    const wchar_t* entry;
    const wchar_t* letter;
    __int64 sizeBytes;
    bool names;
};

const __int64 kStick16 = 15267ll << 20;   // sold as 16 GB
const __int64 kHardDisk500 = 476940ll << 20;

TEST(UltraIsoDiskEntryTest, AnEntryNamesTheStickByLetterAndSize)
{
    const EntryCase cases[] = {
        {L"(E:, 16 GB)SimUSB Flash Disk 16G", L"E:", kStick16, true},
        {L"(e:, 16 gb)SimUSB Flash Disk 16G", L"E:", kStick16, true},
        // Counted in 1024s, rounded or cut, or with a decimal: still the 16 GB stick.
        {L"(E:, 15 GB)SimUSB Flash Disk 16G", L"E:", kStick16, true},
        {L"(E:, 14.9 GB)SimUSB Flash Disk 16G", L"E:", kStick16, true},
        {L"(E:, 15267 MB)SimUSB Flash Disk 16G", L"E:", kStick16, true},
        {L"(E:, 500 GB)SimUSB Portable HDD 500G", L"E:", kHardDisk500, true},
        // Another letter, another size: another disk.
        {L"(F:, 16 GB)SimUSB Flash Disk 16G", L"E:", kStick16, false},
        {L"(E:, 8 GB)Other Stick 8G", L"E:", kStick16, false},
        {L"(E:, 32 GB)Other Stick 32G", L"E:", kStick16, false},
        {L"(E:, 500 GB)SimUSB Portable HDD 500G", L"E:", kStick16, false},
        {L"(E:, 16 GB)SimUSB Flash Disk 16G", L"E:", kHardDisk500, false},
        // No letter to name the stick by, or an entry that gives no size.
        {L"(, 16 GB)SimUSB Flash Disk 16G", L"", kStick16, false},
        {L"(E:)SimUSB Flash Disk 16G", L"E:", kStick16, false},
        {L"(E:, 16)SimUSB Flash Disk 16G", L"E:", kStick16, false},
        {L"(E:, 16 GB SimUSB Flash Disk 16G", L"E:", kStick16, false},
        {L"(E:, . GB)SimUSB Flash Disk 16G", L"E:", kStick16, false},
        {L"(E:, 16 GB)SimUSB Flash Disk 16G", L"E:", 0, false},
        {L"", L"E:", kStick16, false},
    };
    for (const EntryCase& test : cases) {
        UltraIsoTarget target;
        target.letter = test.letter;
        target.sizeBytes = test.sizeBytes;
        EXPECT_EQ(test.names, DiskEntryNamesStick(test.entry, target)) << CStringA(test.entry).GetString();
    }
}

}  // namespace
