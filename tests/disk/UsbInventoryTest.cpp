// The USB disk inventory read from a described machine through the simulated storage.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>
#include <string>
#include "disk/UsbDiskManager.h"
#include "disk/VolumePlace.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/support/Utf8Text.h"

using namespace disktest;
using testtext::Utf8;

namespace {

// An internal disk, a 16 GB stick with two volumes, a USB hard disk, an empty card reader and a
// stick whose number cannot be read, enumerated out of number order.
const wchar_t kMachine[] = LR"(
[disk 3]
vendor="Generic "
product="USB HDD 500G"
bus=usb
removable=0
sizeMB=476940
style=MBR
[disk 3 partition 1]
type=0x07
offsetMB=1
sizeMB=476939
letter=G:
[disk 0]
vendor=ATA
product=SIM HDD 120G
bus=sata
sizeMB=122880
style=MBR
[disk 0 partition 1]
type=0x07
active=1
offsetMB=1
sizeMB=122879
letter=C:
[disk 1]
vendor="SimUSB  "
product="Flash Disk 16G  "
bus=usb
removable=1
sizeMB=15267
style=MBR
[disk 1 partition 1]
type=0x0C
offsetMB=1
sizeMB=8000
letter=E:
[disk 1 partition 2]
type=0x07
offsetMB=8001
sizeMB=7266
letter=F:
[disk 2]
vendor=Generic
product="Card Reader"
bus=usb
removable=1
sizeMB=0
style=RAW
[disk 4]
vendor=SimUSB
product=Lost Number
bus=usb
removable=1
sizeMB=7680
style=MBR
fail=number
[drive R:]
type=cdrom
)";

// Each test gets a fresh simulated machine loaded from kMachine and an inventory refreshed from
// it, so the tests share no state.
class UsbInventoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring error;
        // Loading must succeed before Refresh reads the storage; the error text is narrowed
        // character by character only to show it when the load fails.
        ASSERT_TRUE(SimulatedStorage().LoadText(kMachine, &error)) << std::string(error.begin(), error.end());
        m_usb.Refresh();
    }
    // Looks a listed disk up by number and returns its device path, or an empty path when no
    // listed disk has that number, as for the internal disk 0.
    CString PathOf(int diskNumber) const
    {
        for (INT_PTR i = 0; i < m_usb.m_arrDisks.GetSize(); ++i) {
            if (m_usb.m_arrDisks[i].diskNumber == diskNumber)
                return m_usb.m_arrDisks[i].devicePath;
        }
        return CString();
    }
    // Declared before m_usb, so the storage is installed before the manager is built and removed
    // only after the manager is destroyed.
    MachineScope m_machine;   // installs the simulated storage
    CUsbDiskManager m_usb;
};

TEST_F(UsbInventoryTest, ListsOnlyUsbDisksByNumberAndEveryLetterOfTheMachine)
{
    // Of the five disks only the three on the USB bus with readable numbers are listed, sorted 1,
    // 2, 3 although the description gives them as 3, 0, 1, 2, 4.
    ASSERT_EQ(m_usb.m_arrDisks.GetSize(), 3);
    const int numbers[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_usb.m_arrDisks[i].diskNumber, numbers[i]);
        EXPECT_EQ(m_usb.m_arrDisks[i].busType, 7);
        EXPECT_TRUE(m_usb.m_arrDisks[i].partitionStyleText.IsEmpty());
    }
    // Vendor then product, as the descriptor gives them.
    EXPECT_EQ(m_usb.m_arrDisks[0].model, CString(L"SimUSB  Flash Disk 16G  "));
    // The size is rounded down to whole units of 255*63*512 = 8,225,280 bytes: 15267 MB is
    // 16,008,609,792 bytes, which holds 1946 whole units, or 16,006,394,880 bytes.
    EXPECT_EQ(m_usb.m_arrDisks[0].sizeBytes, 15267LL * 1024 * 1024 / (255 * 63 * 512) * (255 * 63 * 512));
    EXPECT_EQ(m_usb.m_arrDisks[1].sizeBytes, 0);   // the empty card reader
    // The internal disk's letter is there too; the CD-ROM is not.
    CString letters;
    for (INT_PTR i = 0; i < m_usb.m_arrDriveLetters.GetSize(); ++i)
        letters += m_usb.m_arrDriveLetters[i].driveLetter + L"=" + m_usb.m_arrDriveLetters[i].key + L" ";
    // Each letter carries a disk:partition key and the letters come in letter order; C: is there
    // although its disk 0 is not listed, and the CD-ROM R: is not.
    EXPECT_EQ(letters, CString(L"C:=0:1 E:=1:1 F:=1:2 G:=3:1 "));
}

TEST_F(UsbInventoryTest, AStickWithoutItsNumberIsNeverTakenForDiskZero)
{
    for (INT_PTR i = 0; i < m_usb.m_arrDisks.GetSize(); ++i)
        EXPECT_NE(m_usb.m_arrDisks[i].model, CString(L"SimUSB  Lost Number"));
    // Disk 4's number cannot be read; taking it as zero would list it as disk 0, so neither its
    // model nor a path for disk 0 may appear.
    EXPECT_EQ(PathOf(0), CString());
}

TEST_F(UsbInventoryTest, AnswersForTheLettersOfADisk)
{
    CString letters = L"x";
    // The letters are appended to what the string already holds, here after x.
    EXPECT_TRUE(m_usb.AppendDiskLettersByPath(PathOf(1), letters));
    EXPECT_EQ(letters, CString(L"xE:F:"));
    int disk = 1;
    int count = -1;
    CString letter;
    // For disk 1 the count is its two letters and the letter returned is the last one, F:; the
    // first one comes from GetFirstDiskLetter.
    m_usb.GetDiskLetter(disk, count, letter);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(letter, CString(L"F:"));
    EXPECT_TRUE(m_usb.GetFirstDiskLetter(disk, letter));
    EXPECT_EQ(letter, CString(L"E:"));
    int reader = 2;
    // A disk with no letters gives a zero count and clears the letter.
    m_usb.GetDiskLetter(reader, count, letter);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(letter.IsEmpty());

    EXPECT_TRUE(m_usb.FindLetterByKey(L"1:2", letter, TRUE));
    EXPECT_EQ(letter, CString(L"F:"));
    // A key that no letter has fails and clears the output.
    EXPECT_FALSE(m_usb.FindLetterByKey(L"1:3", letter, FALSE));
    EXPECT_TRUE(letter.IsEmpty());

    CString untouched = L"kept";
    // An unknown path gives -1 and leaves the output string as it was.
    EXPECT_EQ(m_usb.GetDiskNumberByPath(L"\\\\?\\usbstor#nothing"), -1);
    EXPECT_FALSE(m_usb.AppendDiskLettersByPath(L"\\\\?\\usbstor#nothing", untouched));
    EXPECT_EQ(untouched, CString(L"kept"));
    EXPECT_EQ(m_usb.GetDiskNumberByPath(PathOf(3)), 3);
}

TEST_F(UsbInventoryTest, AUsbHardDiskIsFixedMediaAndAStickIsNot)
{
    // True only for a listed disk described with removable=0; an unlisted or unknown number gives
    // false.
    EXPECT_TRUE(m_usb.IsFixedMediaDisk(3));
    EXPECT_FALSE(m_usb.IsFixedMediaDisk(1));
    EXPECT_FALSE(m_usb.IsFixedMediaDisk(0));    // the internal disk is not listed
    EXPECT_FALSE(m_usb.IsFixedMediaDisk(42));
}

// Each volume answers where it lies, whatever its letter: a described one, a lent one; a drive
// that is no partition answers nothing.
TEST_F(UsbInventoryTest, AVolumeTellsWhereItLiesOnItsDisk)
{
    // K: is lent straight to disk 1 partition 2, so it must answer just as F: does.
    ASSERT_TRUE(SimulatedStorage().DefineDosDevice(DDD_RAW_TARGET_PATH, L"K:", L"\\Device\\Harddisk1\\Partition2"));
    struct Row {
        const wchar_t* letter;
        bool answered;
        int disk;
        ULONGLONG offsetMB;
        ULONGLONG lengthMB;
    };
    const Row rows[] = {
        {L"C:", true, 0, 1, 122879}, {L"E:", true, 1, 1, 8000}, {L"F:", true, 1, 8001, 7266},
        {L"G:", true, 3, 1, 476939}, {L"K:", true, 1, 8001, 7266}, {L"R:", false, -1, 0, 0}, {L"Q:", false, -1, 0, 0},
    };
    for (const Row& row : rows) {
        VolumePlace place;
        // R: is a CD-ROM and Q: is not defined: both fail and leave diskNumber -1 and both offsets
        // 0.
        EXPECT_EQ(row.answered, QueryVolumePlace(row.letter, place)) << Utf8(row.letter);
        EXPECT_EQ(row.disk, place.diskNumber) << Utf8(row.letter);
        // Shifting MB by 20 gives bytes: E: starts at 1 << 20 = 1,048,576.
        EXPECT_EQ(row.offsetMB << 20, place.startingOffset) << Utf8(row.letter);
        EXPECT_EQ(row.lengthMB << 20, place.length) << Utf8(row.letter);
    }
    // A disk is no volume.
    const HANDLE disk = SimulatedStorage().OpenDevice(L"\\\\.\\PhysicalDrive1");
    ASSERT_NE(INVALID_HANDLE_VALUE, disk);
    VOLUME_DISK_EXTENTS extents = {};
    DWORD returned = 0;
    // A handle to a whole disk rejects the volume extents request with ERROR_INVALID_FUNCTION.
    EXPECT_FALSE(SimulatedStorage().DeviceIoControl(disk, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                                                    sizeof(extents), &returned));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), ::GetLastError());
    SimulatedStorage().CloseDevice(disk);
}

}  // namespace
