// Temporary drive letters and the download-folder choice on described machines.
#include <gtest/gtest.h>
#include "tests/disk/DiskTestSupport.h"

using namespace disktest;

namespace {

// System on S: (disk 0); T: and U: on disk 0; V: on disk 1; a letterless partition with a folder.
const wchar_t kMachine[] = LR"(
[disk 0]
sizeMB=400000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
sizeMB=100000
letter=S:
folder=%VARNIX_MACHINE_ROOT%\s
fs=NTFS
freeMB=90000
[disk 0 partition 2]
type=0x07
sizeMB=100000
letter=T:
folder=%VARNIX_MACHINE_ROOT%\t
fs=NTFS
freeMB=%FREE_T%
[disk 0 partition 3]
type=0x07
sizeMB=100000
letter=U:
folder=%VARNIX_MACHINE_ROOT%\u
fs=%FS_U%
freeMB=%FREE_U%
[disk 0 partition 4]
type=0x07
sizeMB=50000
folder=%VARNIX_MACHINE_ROOT%\lent
fs=NTFS
freeMB=40000
[disk 1]
sizeMB=400000
style=MBR
[disk 1 partition 1]
type=0x07
sizeMB=100000
letter=V:
folder=%VARNIX_MACHINE_ROOT%\v
fs=NTFS
freeMB=%FREE_V%
)";

struct FolderCase {
    const wchar_t* freeT;
    const wchar_t* fsU;
    const wchar_t* freeU;
    const wchar_t* freeV;
    int systemPartition;
    const wchar_t* expectedLetter;   // empty: the system drive
    int expectedMode;
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << std::string(c.expectedLetter, c.expectedLetter + wcslen(c.expectedLetter)) << " mode " << c.expectedMode;
}

class ImageFolderTest : public ::testing::TestWithParam<FolderCase> {
protected:
    MachineScope m_machine;
    CDiskManager m_disks;
};

TEST_P(ImageFolderTest, ChoosesByPassAndSetsTheStorageMode)
{
    const FolderCase& c = GetParam();
    ::SetEnvironmentVariableW(L"FREE_T", c.freeT);
    ::SetEnvironmentVariableW(L"FS_U", c.fsU);
    ::SetEnvironmentVariableW(L"FREE_U", c.freeU);
    ::SetEnvironmentVariableW(L"FREE_V", c.freeV);
    std::wstring error;
    ASSERT_TRUE(m_machine.Load(kMachine, &error));
    m_disks.Refresh();
    m_disks.AssignTempDriveLetters();   // the letterless partition gets a letter: never a candidate
    theApp.m_strSystemDrive = L"S:";
    CString folderName = L"Images";
    const CString chosen = m_disks.ChooseImageFolder(folderName, c.systemPartition, 8192.0);
    const CString expected = CString(*c.expectedLetter ? c.expectedLetter : L"S:") + L"\\Images";
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(theApp.m_nStorageMode, c.expectedMode);
    EXPECT_TRUE(Exists(std::wstring(chosen.GetString())));
    m_disks.RemoveTempDriveLetters();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFolderTest,
    ::testing::Values(
        // Two candidates on the system disk: the later one wins.
        FolderCase{L"20000", L"NTFS", L"20000", L"90000", 0, L"U:", 1},
        // Exactly the wanted room qualifies.
        FolderCase{L"8192.0", L"NTFS", L"100", L"100", 0, L"T:", 1},
        // FAT32 never qualifies, whatever its room; then another disk's partition (mode 2).
        FolderCase{L"100", L"FAT32", L"90000", L"20000", 0, L"V:", 2},
        // Without a system partition the first pass is skipped.
        FolderCase{L"20000", L"NTFS", L"20000", L"20000", -1, L"V:", 2},
        // Nothing else: the system drive itself (mode 3).
        FolderCase{L"100", L"exFAT", L"90000", L"100", 0, L"", 3}));

TEST(TempLettersTest, LentLettersAreTakenBackAndClearedFromTheRecords)
{
    MachineScope machine;
    ::SetEnvironmentVariableW(L"FREE_T", L"1");
    ::SetEnvironmentVariableW(L"FS_U", L"NTFS");
    ::SetEnvironmentVariableW(L"FREE_U", L"1");
    ::SetEnvironmentVariableW(L"FREE_V", L"1");
    ASSERT_TRUE(machine.Load(std::wstring(kMachine) +
                             L"[disk 1 partition 2]\ntype=E3C9E316-0B5C-4DB8-817D-F92DF00215AE\nsizeMB=16\n"
                             L"[disk 1 partition 3]\ntype=0x07\nsizeMB=10\n"));
    CDiskManager disks;
    disks.Refresh();
    disks.AssignTempDriveLetters();
    disks.AssignTempDriveLetters();   // a second call lends nothing more
    // The partition with a folder is reachable; the one without reaches no files, so its letter
    // goes back at once and it stays letterless. The MSR never gets one.
    ASSERT_EQ(SimulatedStorage().LentLetters().size(), 1u);
    const total_partition_info& lent = disks.m_arrPartitions[3];
    EXPECT_FALSE(lent.tempDriveLetter.IsEmpty());
    EXPECT_EQ(lent.driveLetter, lent.tempDriveLetter);
    EXPECT_EQ(lent.fileSystem, CString(L"NTFS"));
    EXPECT_EQ(lent.freeMB, 40000.0);
    EXPECT_TRUE(disks.m_arrPartitions[5].driveLetter.IsEmpty());
    EXPECT_TRUE(disks.m_arrPartitions[6].driveLetter.IsEmpty());
    EXPECT_TRUE(WriteUtf8File(std::wstring(lent.driveLetter.GetString()) + L"\\probe.txt", L"x"));
    EXPECT_TRUE(Exists(machine.Folder(L"lent\\probe.txt")));

    disks.RemoveTempDriveLetters();
    EXPECT_TRUE(SimulatedStorage().LentLetters().empty());
    EXPECT_TRUE(disks.m_arrPartitions[3].driveLetter.IsEmpty());
    EXPECT_TRUE(disks.m_arrPartitions[3].tempDriveLetter.IsEmpty());
    // A later assignment lends a letter again.
    disks.AssignTempDriveLetters();
    EXPECT_FALSE(disks.m_arrPartitions[3].driveLetter.IsEmpty());
    disks.RemoveTempDriveLetters();
}

}  // namespace
