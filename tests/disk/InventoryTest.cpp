// The disk inventory read from described machines through the simulated storage.
#include <gtest/gtest.h>
#include <string>
#include "disk/PartitionNames.h"
#include "tests/disk/DiskTestSupport.h"

using namespace disktest;

namespace {

// Each test loads a machine description into the simulated storage and then reads the inventory
// from it through the fixture's CDiskManager.
class InventoryTest : public ::testing::Test {
protected:
    // An ASSERT inside this void helper only leaves the helper, and the calling test carries on.
    // The error text is narrowed one wchar_t at a time, so a message is shown as written only if
    // it is plain ASCII.
    void Refresh(const std::wstring& description)
    {
        std::wstring error;
        ASSERT_TRUE(SimulatedStorage().LoadText(description, &error)) << std::string(error.begin(), error.end());
        m_disks.Refresh();
    }
    // Declared before m_disks, so it is constructed first and destroyed last, and the manager
    // never works without the simulated storage installed.
    MachineScope m_machine;   // installs the simulated storage
    CDiskManager m_disks;
};

TEST_F(InventoryTest, DisksFoundOutOfOrderAreListedByNumberWithTheirPartitions)
{
    // Disks are described in the order 2, 0, 1. Vendor and product are joined with no separator
    // and only the whole is trimmed: "  ACME " + "Disk Two  " gives "  ACME Disk Two  ", which
    // becomes "ACME Disk Two". Likewise "ATA" + "Zero" gives "ATAZero".
    Refresh(LR"(
[disk 2]
vendor="  ACME "
product="Disk Two  "
sizeMB=1000
style=MBR
[disk 2 partition 1]
type=0x0C
sizeMB=900
[disk 0]
vendor=ATA
product=Zero
bus=sata
sizeMB=2000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
offsetMB=1
sizeMB=1000
[disk 1]
bus=usb
removable=1
sizeMB=3000
style=GPT
[disk 1 partition 1]
type=basic
id=11111111-2222-3333-4444-555555555555
name=Stick data
attributes=0x8000000000000000
sizeMB=2900
)");
    ASSERT_EQ(m_disks.m_arrDisks.GetSize(), 3);
    EXPECT_EQ(m_disks.m_arrDisks[0].diskNumber, 0);
    EXPECT_EQ(m_disks.m_arrDisks[1].diskNumber, 1);
    EXPECT_EQ(m_disks.m_arrDisks[2].diskNumber, 2);
    EXPECT_EQ(m_disks.m_arrDisks[0].model, CString(L"ATAZero"));
    EXPECT_EQ(m_disks.m_arrDisks[2].model, CString(L"ACME Disk Two"));   // trimmed at both ends only
    // The description's bus=usb reads back as 7, the STORAGE_BUS_TYPE value for USB.
    EXPECT_EQ(m_disks.m_arrDisks[1].busType, 7);
    EXPECT_EQ(m_disks.m_arrDisks[1].removableMedia, 1);
    EXPECT_EQ(m_disks.m_arrDisks[1].partitionStyleText, CString(L"GPT"));
    // The size comes from the media geometry: whole cylinders of 255 x 63 x 512 bytes.
    const __int64 cylinder = 255LL * 63 * 512;
    // Traced: 2000 MB is 2097152000 bytes, and a cylinder is 8225280 bytes. That holds 254 whole
    // cylinders, so the expected size is 254 * 8225280 = 2089221120 bytes.
    EXPECT_EQ(m_disks.m_arrDisks[0].sizeBytes, (2000LL * 1024 * 1024) / cylinder * cylinder);
    EXPECT_EQ(m_disks.m_arrDisks[0].usable, 1);

    ASSERT_EQ(m_disks.m_arrPartitions.GetSize(), 3);
    EXPECT_EQ(m_disks.m_arrPartitions[0].key, CString(L"0:1"));
    // On an MBR disk these dual-purpose fields hold the boot flag, the recognized flag and the
    // hidden sectors. offsetMB=1 gives 1048576 / 512 = 2048 sectors.
    EXPECT_EQ(m_disks.m_arrPartitions[0].bootFlagOrPartitionId, CString(L"1"));
    EXPECT_EQ(m_disks.m_arrPartitions[0].mbrRecognizedOrGptAttributes, CString(L"1"));
    EXPECT_EQ(m_disks.m_arrPartitions[0].mbrHiddenSectorsOrGptName, CString(L"2048"));
    const total_partition_info& stick = m_disks.m_arrPartitions[1];
    EXPECT_EQ(stick.key, CString(L"1:1"));
    EXPECT_EQ(stick.busType, 7);
    EXPECT_EQ(stick.typeName, CString(L"Basic"));
    // On a GPT disk the same three fields hold the partition id, the attributes in hex and the
    // partition name.
    EXPECT_EQ(stick.bootFlagOrPartitionId, CString(L"11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(stick.mbrRecognizedOrGptAttributes, CString(L"0x8000000000000000"));
    EXPECT_EQ(stick.mbrHiddenSectorsOrGptName, CString(L"Stick data"));
    EXPECT_EQ(m_disks.m_arrPartitions[2].key, CString(L"2:1"));
    EXPECT_EQ(m_disks.m_arrPartitions[2].typeName, CString(L"FAT32X"));
}

TEST_F(InventoryTest, MbrSlotsRawDisksAndLetterlessPartitions)
{
    Refresh(LR"(
[disk 0]
sizeMB=4000
style=MBR
slots=4
[disk 0 partition 1]
slot=0
type=0x17
sizeMB=100
[disk 0 partition 3]
slot=2
type=0x83
offsetMB=200
sizeMB=1000
[disk 1]
sizeMB=4000
style=RAW
[drive E:]
type=cdrom
[drive N:]
type=remote
)");
    // slots=4 with entries only in slots 0 and 2. Each partition keeps its described number (1 and
    // 3) rather than being renumbered by position.
    ASSERT_EQ(m_disks.m_arrPartitions.GetSize(), 2);   // the two empty slots give nothing
    EXPECT_EQ(m_disks.m_arrPartitions[0].partitionNumber, 1);
    EXPECT_EQ(m_disks.m_arrPartitions[0].typeName, CString(L"Hidden_NTFS"));
    EXPECT_EQ(m_disks.m_arrPartitions[0].hidden, 1);
    const total_partition_info& linux = m_disks.m_arrPartitions[1];
    EXPECT_EQ(linux.partitionNumber, 3);
    // A type byte with no name falls back to its decimal value: 0x83 is shown as "131".
    EXPECT_EQ(linux.typeName, CString(L"131"));
    EXPECT_EQ(linux.hidden, 0);
    EXPECT_TRUE(linux.driveLetter.IsEmpty());
    EXPECT_TRUE(linux.fileSystem.IsEmpty());
    EXPECT_TRUE(linux.osName.IsEmpty());
    // Without a letter there is no volume data, so file system and free space stay empty or zero.
    // Size and offset still come from the layout: 200 MB gives 209715200 bytes.
    EXPECT_EQ(linux.freeMB, 0.0);
    EXPECT_EQ(linux.totalMB, 1000.0);
    EXPECT_EQ(linux.startingOffset, 200LL * 1024 * 1024);
    EXPECT_EQ(m_disks.m_arrDisks[1].partitionStyleText, CString(L"RAW"));
    EXPECT_TRUE(m_disks.m_arrDriveLetters.IsEmpty());   // CD-ROM and network roots are skipped
}

TEST_F(InventoryTest, LetteredPartitionsCarryVolumeFacts)
{
    Refresh(LR"(
[disk 0]
sizeMB=4000
style=GPT
[disk 0 partition 1]
type=0FC63DAF-8483-4772-8E79-3D69D8477DE4
sizeMB=100
[disk 0 partition 2]
type=basic
sizeMB=3000
letter=S:
fs=NTFS
label=Work
freeMB=1536.5
[disk 0 partition 3]
type=142F5F5D-B9E5-4433-87C0-68B6B72699C7
sizeMB=100
letter=T:
fail=volume,freespace
)");
    ASSERT_EQ(m_disks.m_arrPartitions.GetSize(), 3);
    // A GPT type with no name is shown as its GUID text.
    EXPECT_EQ(m_disks.m_arrPartitions[0].typeName, CString(L"0FC63DAF-8483-4772-8E79-3D69D8477DE4"));
    const total_partition_info& work = m_disks.m_arrPartitions[1];
    EXPECT_EQ(work.driveLetter, CString(L"S:"));
    EXPECT_EQ(work.fileSystem, CString(L"NTFS"));
    EXPECT_EQ(work.volumeLabel, CString(L"Work"));
    EXPECT_EQ(work.freeMB, 1536.5);
    // The lookup goes by the "disk:partition" key.
    EXPECT_EQ(m_disks.GetDriveLetterByKey(L"0:2"), CString(L"S:"));
    const total_partition_info& hidden = m_disks.m_arrPartitions[2];
    // fail=volume,freespace keeps the letter but leaves the file system empty and free space at
    // zero. The hidden flag still follows from the type.
    EXPECT_EQ(hidden.typeName, CString(L"Hidden_Basic"));
    EXPECT_EQ(hidden.hidden, 1);
    EXPECT_EQ(hidden.driveLetter, CString(L"T:"));
    EXPECT_TRUE(hidden.fileSystem.IsEmpty());
    EXPECT_EQ(hidden.freeMB, 0.0);
}

// A disk that answers no device number would claim to be disk 0: it is listed, but marked
// unusable, and its partitions lead to no letter (their key names disk 0's partitions).
TEST_F(InventoryTest, AFailedDeviceNumberMarksTheDiskUnusable)
{
    Refresh(LR"(
[disk 0]
sizeMB=4000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
sizeMB=1000
letter=S:
fs=NTFS
[disk 5]
vendor=Other
sizeMB=8000
style=MBR
fail=number
[disk 5 partition 1]
type=0x07
active=1
sizeMB=1000
[disk 6]
sizeMB=8000
style=MBR
fail=layout,descriptor
[disk 7]
sizeMB=8000
fail=open
)");
    // Disk 7 cannot be opened. Disk 5 fails only its number query, so it is listed second,
    // reporting number 0.
    ASSERT_EQ(m_disks.m_arrDisks.GetSize(), 3);   // the disk that cannot be opened is absent
    const disk_info& unknown = m_disks.m_arrDisks[1];
    EXPECT_EQ(unknown.diskNumber, 0);
    EXPECT_EQ(unknown.usable, 0);
    EXPECT_EQ(unknown.model, CString(L"Other"));
    // No layout and no descriptor, but a number: listed, usable, without partitions.
    EXPECT_EQ(m_disks.m_arrDisks[2].diskNumber, 6);
    EXPECT_EQ(m_disks.m_arrDisks[2].usable, 1);
    // fail=layout leaves the style text empty and fail=descriptor leaves the model empty. Neither
    // one clears usable.
    EXPECT_TRUE(m_disks.m_arrDisks[2].partitionStyleText.IsEmpty());
    EXPECT_TRUE(m_disks.m_arrDisks[2].model.IsEmpty());
    ASSERT_EQ(m_disks.m_arrPartitions.GetSize(), 2);
    EXPECT_EQ(m_disks.m_arrPartitions[0].driveLetter, CString(L"S:"));
    // The unusable disk's partition gets key "0:1", the same key as disk 0's first partition, yet
    // it receives no letter. It is also not counted as bootable or on the system disk, despite
    // active=1 and system partition 0.
    EXPECT_EQ(m_disks.m_arrPartitions[1].key, CString(L"0:1"));
    EXPECT_TRUE(m_disks.m_arrPartitions[1].driveLetter.IsEmpty());
    EXPECT_FALSE(m_disks.IsBootablePartition(m_disks.m_arrPartitions[1]));
    // theApp is global and shared by every test, so the system partition is set only for this
    // check and put back to -1 afterwards.
    theApp.m_nSystemPartition = 0;
    EXPECT_FALSE(m_disks.IsOnSystemDisk(m_disks.m_arrPartitions[1]));
    theApp.m_nSystemPartition = -1;
}

// Some storage drivers refuse the descriptor or the media types: the disk keeps its number, its
// partitions their letters, and only the failed query's fields stay at their zeros.
TEST_F(InventoryTest, AFailedDescriptorOrGeometryKeepsTheDiskAndItsLetters)
{
    // Each row names the queries that fail and says which of the descriptor and geometry answers
    // should still be read.
    struct Case {
        const wchar_t* fail;
        bool descriptorRead;
        bool geometryRead;
    };
    const Case cases[] = {
        {L"descriptor", false, true},
        {L"geometry", true, false},
        {L"descriptor,geometry", false, false},
    };
    const __int64 cylinder = 255LL * 63 * 512;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.fail, row.fail + wcslen(row.fail)));
        // The row's fail text is spliced into disk 3's fail= line. Every other line of the
        // description stays the same in every row.
        Refresh(std::wstring(LR"(
[disk 0]
vendor=ATA
product=Other
sizeMB=2000
style=MBR
[disk 0 partition 1]
type=0x07
sizeMB=1000
letter=T:
[disk 3]
vendor=RAID
product=Array
bus=raid
removable=1
sizeMB=4000
style=MBR
fail=)") + row.fail + LR"(
[disk 3 partition 1]
type=0x07
active=1
sizeMB=1000
letter=S:
fs=NTFS
label=Windows
freeMB=500
)");
        ASSERT_EQ(m_disks.m_arrDisks.GetSize(), 2);
        const disk_info& disk = m_disks.m_arrDisks[1];
        EXPECT_EQ(disk.diskNumber, 3);
        EXPECT_EQ(disk.usable, 1);
        EXPECT_EQ(disk.partitionStyleText, CString(L"MBR"));
        // Never disk 0's answers, which the shared descriptor buffer still holds.
        EXPECT_EQ(disk.model, CString(row.descriptorRead ? L"RAIDArray" : L""));
        // bus=raid reads as 8, the STORAGE_BUS_TYPE value for RAID. After a failed descriptor
        // query it stays 0.
        EXPECT_EQ(disk.busType, row.descriptorRead ? 8 : 0);
        EXPECT_EQ(disk.removableMedia, row.descriptorRead ? 1 : 0);
        // Traced: 4000 MB is 4194304000 bytes, which holds 509 whole cylinders, so the expected
        // size is 509 * 8225280 = 4186667520 bytes.
        EXPECT_EQ(disk.sizeBytes, row.geometryRead ? (4000LL * 1024 * 1024) / cylinder * cylinder : 0);

        ASSERT_EQ(m_disks.m_arrPartitions.GetSize(), 2);
        const total_partition_info& partition = m_disks.m_arrPartitions[1];
        EXPECT_EQ(partition.key, CString(L"3:1"));
        EXPECT_EQ(partition.diskUsable, 1);
        EXPECT_EQ(partition.driveLetter, CString(L"S:"));
        EXPECT_EQ(partition.fileSystem, CString(L"NTFS"));
        EXPECT_EQ(partition.freeMB, 500.0);
        EXPECT_EQ(m_disks.m_arrPartitions[0].driveLetter, CString(L"T:"));
        // With the system partition at inventory index 1 (disk 3's partition), disk 3 counts as
        // the system disk and disk 0 does not. The value is reset to -1 within each row.
        theApp.m_nSystemPartition = 1;
        EXPECT_TRUE(m_disks.IsOnSystemDisk(partition));
        EXPECT_FALSE(m_disks.IsOnSystemDisk(m_disks.m_arrPartitions[0]));
        theApp.m_nSystemPartition = -1;
    }
}

// 70 disks are described and only 64 are kept. The last kept one is number 63, so the kept disks
// are 0 to 63.
TEST_F(InventoryTest, OnlyTheFirst64InterfacesAreListed)
{
    std::wstring description;
    for (int d = 0; d < 70; ++d)
        description += L"[disk " + std::to_wstring(d) + L"]\nsizeMB=100\nstyle=RAW\n";
    Refresh(description);
    ASSERT_EQ(m_disks.m_arrDisks.GetSize(), 64);
    EXPECT_EQ(m_disks.m_arrDisks[63].diskNumber, 63);
}

// With 102 entries the layout is dropped whole: no style text and no partitions, not just the
// first 101 of them.
TEST_F(InventoryTest, ALayoutOfMoreThan101EntriesIsNotRead)
{
    std::wstring description = L"[disk 0]\nsizeMB=100000\nstyle=GPT\n";
    for (int p = 1; p <= 102; ++p)
        description += L"[disk 0 partition " + std::to_wstring(p) + L"]\ntype=basic\nsizeMB=10\n";
    Refresh(description);
    EXPECT_TRUE(m_disks.m_arrDisks[0].partitionStyleText.IsEmpty());
    EXPECT_TRUE(m_disks.m_arrPartitions.IsEmpty());
}

TEST_F(InventoryTest, RawSectorZeroIsTheLayoutsMbr)
{
    // The description sets disk signature 0x12345678 and one active partition of type 0x0C at
    // offset 1 MB.
    Refresh(L"[disk 0]\nsizeMB=100\nstyle=MBR\nsignature=0x12345678\n[disk 0 partition 1]\ntype=0x0C\nactive=1\noffsetMB=1\nsizeMB=50\n");
    HANDLE disk = Storage().OpenDevice(L"\\\\.\\PhysicalDrive0");
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    BYTE sector[512] = {};
    ASSERT_TRUE(Storage().ReadSectors(disk, 0, sector, 512));
    Storage().CloseDevice(disk);
    // The checks follow the standard MBR layout: the 0x55 0xAA signature at byte 510, the disk
    // signature at 440, and the first entry at 446. That entry holds the boot flag 0x80, the type
    // at +4 and the starting sector at +8, which is 2048 = 1 MB / 512.
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(sector + 440), 0x12345678u);
    EXPECT_EQ(sector[446], 0x80);
    EXPECT_EQ(sector[446 + 4], 0x0C);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(sector + 446 + 8), 2048u);
}

}  // namespace
