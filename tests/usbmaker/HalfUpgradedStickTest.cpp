// Which sticks the next upgrade takes for one that an upgrade left half done (and so puts their
// data partition back in front): the table an upgrade leaves, whatever the partition in front
// holds; a user's "EFI" partition in front of the data leaves the table as its owner made it.
// And what the upgrade may do with the partition at the EFI partition's place. On described
// machines whose letters lead to scratch folders.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "tests/disk/DiskTestSupport.h"
#include "usbmaker/EfiPartitionOfAMaking.h"
#include "usbmaker/HalfUpgradedStick.h"
#include "usbmaker/StickBootFiles.h"
#include "tests/support/Utf8Text.h"

using namespace disktest;

namespace {

// Where the two partitions of the stick lie (MB) and which MBR entry holds each.
enum Layout {
    kHalfUpgraded,   // the EFI partition, last on the disk, in entry 0; the data partition in entry 1
    kAsMade,         // the data partition first on the disk in entry 0, the EFI partition in entry 1
    kUsersEfiInFront // the user's data partition in entry 0, an "EFI" partition in front of it in entry 1
};

// What the partition in front of a half-done upgrade holds, and how Windows shows it.
enum Front {
    kMarks,       // a making's marker and PE key file
    kNothing,     // a format left it empty
    kUsersFile,   // a user saved a document on it since
    kRaw,         // a format stopped in it: no file system
    kNoLetter,    // the user took its letter away
};

struct Row {
    const char* name;
    Layout layout;
    bool everyPartitionLettered;   // Windows 10 1703 on: a letter for each partition of a stick
    Front front;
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

const wchar_t kStickDisk[] = L"[disk 1]\nvendor=SimUSB\nproduct=Flash Disk 16G\nbus=usb\nremovable=1\nsizeMB=15267\n"
                             L"style=MBR\n";

// The machine: the system disk and the 16 GB stick as disk 1, its partitions numbered in entry
// order (as a plug numbers them), the one of entry 0 under E:, the other under F: when Windows
// letters every partition.
std::wstring MachineText(const Row& row)
{
    std::wstring text = std::wstring(L"[machine]\nwindows=M:\\WINDOWS\n") +
                        (row.everyPartitionLettered ? L"removableVolumes=all\n" : L"") +
                        L"[disk 0]\nvendor=ATA\nproduct=SIM HDD 120G\nbus=sata\nsizeMB=122880\nstyle=MBR\n"
                        L"[disk 0 partition 1]\ntype=0x07\nactive=1\noffsetMB=1\nsizeMB=122879\nletter=M:\n"
                        L"folder=%VARNIX_MACHINE_ROOT%\\system\nfs=NTFS\n" +
                        kStickDisk;
    const int efiSlot = row.layout == kHalfUpgraded ? 0 : 1;
    const int dataSlot = 1 - efiSlot;
    const bool efiFirstOnDisk = row.layout == kUsersEfiInFront;
    const int efiOffset = efiFirstOnDisk ? 1 : 15147;
    const int dataOffset = efiFirstOnDisk ? 121 : 1;
    auto letterOf = [&](int slot) {
        if (slot == 0 && row.front == kNoLetter)
            return L"";
        return slot == 0 ? L"E:" : row.everyPartitionLettered ? L"F:" : L"";
    };
    const wchar_t* efiFs = row.front == kRaw ? L"" : L"FAT32";
    const wchar_t* efiLabel = row.front == kRaw ? L"" : L"EFI";
    const std::wstring efi = PartitionText(efiSlot, efiOffset, 120, L"0x0C", efiFs, efiLabel, letterOf(efiSlot), L"efi");
    const std::wstring data =
        PartitionText(dataSlot, dataOffset, 15146, L"0x07", L"NTFS", L"DATA", letterOf(dataSlot), L"data");
    return text + (efiSlot == 0 ? efi + data : data + efi);
}

std::wstring Join(const std::vector<std::wstring>& names)
{
    std::wstring text;
    for (const std::wstring& name : names)
        text += name + L"|";
    return text;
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

TEST_F(HalfUpgradedStickTest, AHalfDoneUpgradeIsKnownByItsTableWhateverThePartitionInFrontHolds)
{
    const Row rows[] = {
        // What an upgrade leaves, and what a stop, the user or Windows make of the partition in
        // front since: the data partition comes back all the same.
        {"half upgraded, only the first entry shown", kHalfUpgraded, false, kMarks, true},
        {"half upgraded, every partition lettered", kHalfUpgraded, true, kMarks, true},
        {"closed in the format", kHalfUpgraded, false, kNothing, true},
        {"a document saved on the partition in front", kHalfUpgraded, false, kUsersFile, true},
        {"a document saved on it, every partition lettered", kHalfUpgraded, true, kUsersFile, true},
        {"pulled in the format: raw", kHalfUpgraded, false, kRaw, true},
        {"the partition in front without a letter", kHalfUpgraded, false, kNoLetter, true},
        // As a making leaves it: nothing to bring back.
        {"as made", kAsMade, false, kMarks, false},
        {"as made, every partition lettered", kAsMade, true, kMarks, false},
        {"as made, raw efi partition", kAsMade, true, kRaw, false},
        // The user's own sticks keep their tables: the big partition lies behind the small one.
        {"an efi partition of the user's in front", kUsersEfiInFront, true, kNothing, false},
        {"an efi partition of the user's in front, only the first entry shown", kUsersEfiInFront, false, kNothing,
         false},
        {"the user's marked efi partition in front", kUsersEfiInFront, false, kMarks, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MachineScope machine;
        MakeFolder(machine.Folder(L"system"));
        MakeFolder(machine.Folder(L"efi"));
        MakeFolder(machine.Folder(L"data"));
        const std::wstring efi = machine.Folder(L"efi");
        if (row.front == kMarks) {
            MakeFolder(efi + L"\\boot");
            scratch::WriteBytes(efi + L"\\" + kStickMarkerFileName, "made");
        } else if (row.front == kUsersFile) {
            scratch::WriteBytes(efi + L"\\工作报告.docx", "a report");
        }
        std::wstring error;
        ASSERT_TRUE(machine.Load(MachineText(row), &error)) << std::string(error.begin(), error.end());
        EXPECT_EQ(row.broughtBack, IsLeftHalfUpgraded(1));
    }
}

// What is on the partition at the EFI partition's place decides: a format only where nothing of
// anybody else's could be lost; what a user or Windows put there is kept, or stops the upgrade.
TEST_F(HalfUpgradedStickTest, NothingButTheProgramsOwnEntriesIsFormattedAway)
{
    struct Content {
        const char* name;
        const wchar_t* fileSystem;   // "" RAW
        const wchar_t* type;
        bool knownMade;              // a UD area in front, or the table a half-done upgrade leaves
        std::vector<std::wstring> folders;
        std::vector<std::wstring> files;
        EfiPartitionVerdict verdict;
        std::vector<std::wstring> others;
    };
    const std::wstring svi = L"System Volume Information", marker = kStickMarkerFileName;
    const std::vector<std::wstring> none;
    const Content contents[] = {
        {"nothing", L"FAT32", L"0x0C", false, {}, {}, kEfiPartitionFormat, none},
        {"windows' own files", L"FAT32", L"0x0C", false, {svi}, {svi + L"\\IndexerVolumeGuid", svi + L"\\WPSettings.dat"},
         kEfiPartitionFormat, none},
        {"names in another case", L"FAT32", L"0x0C", false, {L"SYSTEM VOLUME INFORMATION"},
         {L"SYSTEM VOLUME INFORMATION\\wpsettings.DAT"}, kEfiPartitionFormat, none},
        {"a making's files", L"FAT32", L"0x0C", false, {L"boot", L"EFI"}, {marker, L"grldr"}, kEfiPartitionFormat, none},
        {"a making's files without the marker, known from outside", L"FAT32", L"0x0C", true, {L"boot", L"efi"}, {},
         kEfiPartitionFormat, none},
        {"another tool's boot files", L"FAT32", L"0x0C", false, {L"boot", L"efi"}, {}, kEfiPartitionNotOurs, none},
        {"a stop in the format: raw", L"", L"0x0C", false, {}, {}, kEfiPartitionFormat, none},
        {"raw, of a type windows does not mount", L"", L"0x83", true, {}, {}, kEfiPartitionNotOurs, none},
        {"a document beside a making's files", L"FAT32", L"0x0C", false, {L"boot"}, {marker, L"工作报告.docx"},
         kEfiPartitionKeepOthers, {L"工作报告.docx"}},
        {"a document on an unlabelled partition in front", L"FAT32", L"0x0C", true, {}, {L"工作报告.docx"},
         kEfiPartitionKeepOthers, {L"工作报告.docx"}},
        {"a document, nothing known", L"FAT32", L"0x0C", false, {}, {L"工作报告.docx"}, kEfiPartitionNotOurs,
         {L"工作报告.docx"}},
        {"an immunising autorun.inf folder", L"FAT32", L"0x0C", true, {L"autorun.inf", L"autorun.inf\\免疫"}, {},
         kEfiPartitionKeepOthers, {L"autorun.inf"}},
        {"a user's file among windows' own", L"FAT32", L"0x0C", true, {svi}, {svi + L"\\账本.xlsx"},
         kEfiPartitionKeepOthers, {svi}},
        {"a file named as windows' folder", L"FAT32", L"0x0C", true, {}, {svi}, kEfiPartitionKeepOthers, {svi}},
        {"a document on ntfs", L"NTFS", L"0x07", true, {}, {marker, L"工作报告.docx"}, kEfiPartitionOthersNotFat32,
         {L"工作报告.docx"}},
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
        ASSERT_TRUE(machine.Load(std::wstring(kStickDisk) + L"[disk 1 partition 1]\ntype=" + content.type +
                                     L"\noffsetMB=1\nsizeMB=120\nletter=E:\nfolder=%VARNIX_MACHINE_ROOT%\\efi\nfs=" +
                                     content.fileSystem + L"\n",
                                 &error))
            << std::string(error.begin(), error.end());
        const BYTE type = static_cast<BYTE>(wcstoul(content.type, nullptr, 16));
        const EfiPartitionLook look = LookAtEfiPartition(L"E:", type, content.knownMade);
        EXPECT_EQ(content.verdict, look.verdict);
        std::vector<std::wstring> others;
        for (const CString& name : look.others)
            others.push_back(name.GetString());
        EXPECT_EQ(testtext::Utf8(Join(content.others)), testtext::Utf8(Join(others)));
    }
}

}  // namespace
