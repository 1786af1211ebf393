// Which sticks the next upgrade takes for one that an upgrade left half done (and so puts their
// data partition back in front), on described machines whose letters lead to scratch folders:
// only the program's own EFI partition in the first MBR entry; a user's "EFI" partition anywhere
// leaves the table as its owner made it.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "tests/disk/DiskTestSupport.h"
#include "usbmaker/EfiPartitionOfAMaking.h"
#include "usbmaker/HalfUpgradedStick.h"
#include "usbmaker/StickBootFiles.h"

using namespace disktest;

namespace {

// Where the two partitions of the stick lie (MB) and which MBR entry holds each.
enum Layout {
    kHalfUpgraded,   // the EFI partition, last on the disk, in entry 0; the data partition in entry 1
    kAsMade,         // the data partition first on the disk in entry 0, the EFI partition in entry 1
    kUsersEfiInFront // the user's data partition in entry 0, an "EFI" partition in front of it in entry 1
};

// What the "EFI" partition holds.
enum EfiHolds {
    kMarks,            // a making's marker and PE key file
    kNothing,          // a format left it empty
    kWindowsOwnFiles,  // only what Windows writes into "System Volume Information"
    kFilesInSvi,       // a user's file inside "System Volume Information"
    kUsersFile,        // a user's file at its root
};

struct Row {
    const char* name;
    Layout layout;
    bool everyPartitionLettered;   // Windows 10 1703 on: a letter for each partition of a stick
    EfiHolds holds;
    bool hasUdArea;
    bool broughtBack;
};

std::wstring PartitionText(int slot, int offsetMB, int sizeMB, const wchar_t* type, const wchar_t* fs,
                           const wchar_t* label, const std::wstring& letter, const wchar_t* folder)
{
    std::wstring text = L"[disk 1 partition " + std::to_wstring(slot + 1) + L"]\nslot=" + std::to_wstring(slot) +
                        L"\ntype=" + type + L"\noffsetMB=" + std::to_wstring(offsetMB) + L"\nsizeMB=" +
                        std::to_wstring(sizeMB) + L"\nfolder=%VARNIX_MACHINE_ROOT%\\" + folder + L"\nfs=" + fs +
                        L"\nlabel=" + label + L"\n";
    if (!letter.empty())
        text += L"letter=" + letter + L"\n";
    return text;
}

// The machine: the system disk and the 16 GB stick as disk 1, its partitions numbered in entry
// order (as a plug numbers them), the one of entry 0 under E:, the other under F: when Windows
// letters every partition.
std::wstring MachineText(const Row& row)
{
    std::wstring text = std::wstring(L"[machine]\nwindows=M:\\WINDOWS\n") +
                        (row.everyPartitionLettered ? L"removableVolumes=all\n" : L"") +
                        L"[disk 0]\nvendor=ATA\nproduct=SIM HDD 120G\nbus=sata\nsizeMB=122880\nstyle=MBR\n"
                        L"[disk 0 partition 1]\ntype=0x07\nactive=1\noffsetMB=1\nsizeMB=122879\nletter=M:\n"
                        L"folder=%VARNIX_MACHINE_ROOT%\\system\nfs=NTFS\n"
                        L"[disk 1]\nvendor=SimUSB\nproduct=Flash Disk 16G\nbus=usb\nremovable=1\nsizeMB=15267\n"
                        L"style=MBR\n";
    const int efiSlot = row.layout == kHalfUpgraded ? 0 : 1;
    const int dataSlot = 1 - efiSlot;
    const bool efiFirstOnDisk = row.layout == kUsersEfiInFront;
    const int efiOffset = efiFirstOnDisk ? 1 : 15147;
    const int dataOffset = efiFirstOnDisk ? 121 : 1;
    auto letterOf = [&](int slot) { return slot == 0 ? L"E:" : row.everyPartitionLettered ? L"F:" : L""; };
    const std::wstring efi =
        PartitionText(efiSlot, efiOffset, 120, L"0x0C", L"FAT32", L"EFI", letterOf(efiSlot), L"efi");
    const std::wstring data =
        PartitionText(dataSlot, dataOffset, 15146, L"0x07", L"NTFS", L"DATA", letterOf(dataSlot), L"data");
    return text + (efiSlot == 0 ? efi + data : data + efi);
}

void Fill(const std::wstring& efi, EfiHolds holds)
{
    const std::wstring svi = efi + L"\\System Volume Information";
    switch (holds) {
    case kMarks:
        MakeFolder(efi + L"\\boot");
        scratch::WriteBytes(efi + L"\\" + kStickMarkerFileName, "made");
        scratch::WriteBytes(efi + L"\\boot\\varnixpe.key", "[pe]");
        break;
    case kNothing:
        break;
    case kWindowsOwnFiles:
    case kFilesInSvi:
        MakeFolder(svi);
        ::SetFileAttributesW(svi.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        scratch::WriteBytes(svi + L"\\IndexerVolumeGuid", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
        scratch::WriteBytes(svi + L"\\WPSettings.dat", std::string(12, '\x0C'));
        if (holds == kFilesInSvi)
            scratch::WriteBytes(svi + L"\\账本.xlsx", "the user's accounts");
        break;
    case kUsersFile:
        scratch::WriteBytes(efi + L"\\工作报告.docx", "a report");
        break;
    }
}

class HalfUpgradedStickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedPrefix = theApp.m_strOemPrefix;
        theApp.m_strOemPrefix = L"varnix";
    }
    void TearDown() override { theApp.m_strOemPrefix = m_savedPrefix; }

private:
    CString m_savedPrefix;
};

TEST_F(HalfUpgradedStickTest, OnlyTheProgramsOwnEfiPartitionInTheFirstEntryIsTakenForAHalfUpgrade)
{
    const Row rows[] = {
        // What an upgrade leaves: the data partition comes back.
        {"half upgraded, only the first entry shown", kHalfUpgraded, false, kMarks, false, true},
        {"half upgraded, every partition lettered", kHalfUpgraded, true, kMarks, false, true},
        {"half upgraded, closed in the format", kHalfUpgraded, false, kNothing, false, true},
        {"half upgraded, closed in the format, every partition lettered", kHalfUpgraded, true, kNothing, false, true},
        {"half upgraded, windows wrote its own files since", kHalfUpgraded, true, kWindowsOwnFiles, false, true},
        {"half upgraded with a ud area", kHalfUpgraded, false, kUsersFile, true, true},
        // As a making leaves it: nothing to bring back.
        {"as made", kAsMade, false, kMarks, false, false},
        {"as made, every partition lettered", kAsMade, true, kMarks, false, false},
        {"as made with a ud area, every partition lettered", kAsMade, true, kNothing, true, false},
        // The user's own sticks keep their tables.
        {"an empty efi partition of the user's in front", kUsersEfiInFront, true, kNothing, false, false},
        {"an empty efi partition of the user's in front, ud area", kUsersEfiInFront, true, kNothing, true, false},
        {"an efi partition of the user's in front, only the first entry shown", kUsersEfiInFront, false, kNothing,
         false, false},
        {"a user's file in system volume information", kHalfUpgraded, false, kFilesInSvi, false, false},
        {"a user's file in system volume information, every partition lettered", kHalfUpgraded, true, kFilesInSvi,
         false, false},
        {"a user's file on the efi partition", kHalfUpgraded, true, kUsersFile, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MachineScope machine;
        MakeFolder(machine.Folder(L"system"));
        MakeFolder(machine.Folder(L"efi"));
        MakeFolder(machine.Folder(L"data"));
        Fill(machine.Folder(L"efi"), row.holds);
        std::wstring error;
        ASSERT_TRUE(machine.Load(MachineText(row), &error)) << std::string(error.begin(), error.end());
        EXPECT_EQ(row.broughtBack, IsLeftHalfUpgraded(1, row.hasUdArea));
    }
}

// An "EFI" partition without a making's marks may be formatted only when nothing on it could be
// a user's: what Windows writes into "System Volume Information" of every FAT32 volume it mounts,
// and nothing else there.
TEST_F(HalfUpgradedStickTest, AnEfiPartitionIsEmptyOnlyWithWhatWindowsKeepsOnIt)
{
    struct Content {
        const char* name;
        std::vector<std::wstring> folders;
        std::vector<std::wstring> files;
        bool empty;
    };
    const std::wstring svi = L"System Volume Information";
    const Content contents[] = {
        {"nothing", {}, {}, true},
        {"an empty system volume information", {svi}, {}, true},
        {"the indexer's and the storage service's files", {svi}, {svi + L"\\IndexerVolumeGuid", svi + L"\\WPSettings.dat"},
         true},
        {"names in another case", {L"SYSTEM VOLUME INFORMATION"}, {L"SYSTEM VOLUME INFORMATION\\wpsettings.DAT"}, true},
        {"a user's file beside them", {svi}, {svi + L"\\IndexerVolumeGuid", svi + L"\\账本.xlsx"}, false},
        {"a folder unknown to this program", {svi, svi + L"\\EfaSIDat"}, {}, false},
        {"a folder of a known file's name", {svi, svi + L"\\WPSettings.dat"}, {svi + L"\\WPSettings.dat\\a.txt"}, false},
        {"a file named as the folder", {}, {svi}, false},
        {"a user's file at the root", {svi}, {L"工作报告.docx"}, false},
        {"a user's folder at the root", {L"照片"}, {}, false},
    };
    for (const Content& content : contents) {
        SCOPED_TRACE(content.name);
        MachineScope machine;
        const std::wstring efi = machine.Folder(L"efi");
        MakeFolder(efi);
        for (const std::wstring& folder : content.folders)
            MakeFolder(efi + L"\\" + folder);
        for (const std::wstring& file : content.files)
            scratch::WriteBytes(efi + L"\\" + file, "bytes");
        std::wstring error;
        ASSERT_TRUE(machine.Load(L"[disk 1]\nvendor=SimUSB\nproduct=Flash Disk 16G\nbus=usb\nremovable=1\nsizeMB=15267\n"
                                 L"style=MBR\n[disk 1 partition 1]\ntype=0x0C\noffsetMB=1\nsizeMB=120\nletter=E:\n"
                                 L"folder=%VARNIX_MACHINE_ROOT%\\efi\nfs=FAT32\nlabel=EFI\n",
                                 &error))
            << std::string(error.begin(), error.end());
        EXPECT_EQ(content.empty, IsEfiPartitionOfAMaking(L"E:", false));
    }
}

}  // namespace
