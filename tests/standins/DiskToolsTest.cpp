// The disk tool stand-ins run as the USB maker runs them, on sample machines: what each command
// form does to the stick's description and folders, what they print, the journal, the failure
// setting and the console dots.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/standins/DiskToolsHarness.h"

namespace {
using disktools::SampleStick;
using disktools::ScopedEnvironment;

const wchar_t kFbinst[] = L"fbinst.exe";
const wchar_t kGDisk[] = L"GDisk.exe";
const wchar_t kBootice[] = L"bootice.exe";
const wchar_t kPecmd[] = L"PECMD.exe";
// The usb-stick sample's disk 1 in Layout's form: one FAT32 partition, USBDISK, from 1 MB and
// 15266 MB long, with letter E: and active. Refused steps must leave it like this.
const wchar_t kStickAsMade[] = L"#1 1+15266 FAT32 USBDISK E: active";
// The usb-ud-stick sample as the compatible mode finishes it: an 8 MB + 822 MB UD area, then NTFS
// DATA from 843 MB up to 843 + 13623 = 14466, where the 801 MB EFI partition starts.
const wchar_t kUdStickAsMade[] = L"ud 8+822 | #1 843+13623 NTFS DATA E: active | #2 14466+801 FAT32 EFI -";

struct Step {
    const wchar_t* tool;
    const wchar_t* arguments;
    int exitCode;
    const wchar_t* layoutAfter;   // null: not looked at after this step
};

struct LayoutCase {
    const char* name;
    const wchar_t* sample;
    std::vector<Step> steps;
    const wchar_t* layout;        // of disk 1 at the end
};

std::wstring UdPackPath()
{
    return machineharness::BuildPath(L"tests\\standins\\udpack.zip");
}

// Both checks are false when the attributes cannot be read, so a missing path is neither a file
// nor a folder.
bool FileExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name as the file system keeps it.
std::wstring StoredName(const std::wstring& path)
{
    // FindFirstFileW reports the name with the case it is stored in, whatever case the path was
    // given in. An empty string means nothing was found.
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::wstring();
    ::FindClose(search);
    return found.cFileName;
}

class DiskToolsTest : public ::testing::Test {
protected:
    void Prepare(const wchar_t* sample)
    {
        std::wstring error;
        // A failed ASSERT here returns only from this helper, so the calling test goes on running.
        ASSERT_TRUE(m_stick.Prepare(sample, error)) << std::string(error.begin(), error.end());
    }

    SampleStick m_stick;
};

TEST_F(DiskToolsTest, CommandFormsLeaveTheLayoutsTheMakingModesLookUp)
{
    // Each case starts from its sample and runs its steps in order. Sizes follow the stick's 1 +
    // 15266 MB. An 801 MB /END partition starts at 15267 − 801 = 14466, an 842 MB one takes 1+842,
    // and the rest fills 843 up to 14466, which is 13623 MB. /p:N counts partitions by their
    // position on the disk, not by their number. Exit code 1 marks a refused request.
    const std::vector<LayoutCase> cases = {
        {"raw format wipes the stick", L"usb-stick", {{kFbinst, L"(hd1) format --force --raw", 0, nullptr}}, L""},
        {"raw format takes the UD area and the boot code too", L"usb-ud-stick",
         {{kBootice, L"/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet", 0,
           L"ud 8+822 | boot grub4dos | #1 843+13623 NTFS DATA E: active | #2 14466+801 FAT32 EFI -"},
          {kFbinst, L"(hd1) format --force --raw", 0, nullptr}},
         L""},
        // Numbers stay with the partitions while the stick stays attached: the data partition is
        // partition 3 when the mode looks it up; the re-attach at the end numbers them afresh.
        {"compatible mode's layout (the stick keeps its letter E: while it has no partition)", L"usb-stick",
         {{kFbinst, L"(hd1) format --force --raw", 0, nullptr},
          {kGDisk, L"2 /del /all /y", 0, L""},
          {kGDisk, L"2 /cre /pri /sz:801 /for /q /v:EFI /END /y", 0, L"#1 14466+801 FAT32 EFI E:"},
          {kGDisk, L"2 /cre /pri /sz:842 /for /q /y", 0, L"#1 14466+801 FAT32 EFI E: | #2 1+842 FAT32 - -"},
          {kGDisk, L"2  /cre /pri /for /NTFS /q /v:DATA /y", 0,
           L"#1 14466+801 FAT32 EFI E: | #2 1+842 FAT32 - - | #3 843+13623 NTFS DATA -"},
          {kGDisk, L"2 /del /p:1 /y", 0, L"#1 14466+801 FAT32 EFI E: | #3 843+13623 NTFS DATA -"},
          {kBootice, L"/device=1 /partitions /firstpart=0 /quiet", 0,
           L"#3 843+13623 NTFS DATA E: | #1 14466+801 FAT32 EFI -"},
          {kBootice, L"/device=1 /partitions /activate /quiet", 0, nullptr},
          {kPecmd, L"PART -usb -up -super -swap:3 1#2", 0, nullptr},
          {kFbinst, L"(hd1) format --fat32 --align --primary 8m --extended 822m", 0,
           L"ud 8+822 | #3 843+13623 NTFS DATA E: active | #1 14466+801 FAT32 EFI -"},
          {kFbinst, L"--usbrestart", 0, nullptr}},
         kUdStickAsMade},
        {"compatible mode's layout where Windows shows every partition of a stick", L"usb-stick-all-volumes",
         {{kFbinst, L"(hd1) format --force --raw", 0, nullptr},
          {kGDisk, L"2 /del /all /y", 0, L""},
          {kGDisk, L"2 /cre /pri /sz:801 /for /q /v:EFI /END /y", 0, L"#1 14466+801 FAT32 EFI E:"},
          {kGDisk, L"2 /cre /pri /sz:842 /for /q /y", 0, L"#1 14466+801 FAT32 EFI E: | #2 1+842 FAT32 - D:"},
          {kGDisk, L"2  /cre /pri /for /NTFS /q /v:DATA /y", 0,
           L"#1 14466+801 FAT32 EFI E: | #2 1+842 FAT32 - D: | #3 843+13623 NTFS DATA F:"},
          {kGDisk, L"2 /del /p:1 /y", 0, L"#1 14466+801 FAT32 EFI E: | #3 843+13623 NTFS DATA F:"},
          {kBootice, L"/device=1 /partitions /firstpart=0 /quiet", 0,
           L"#3 843+13623 NTFS DATA F: | #1 14466+801 FAT32 EFI E:"},
          {kBootice, L"/device=1 /partitions /activate /quiet", 0, nullptr},
          {kPecmd, L"PART -usb -up -super -swap:3 1#2", 0, nullptr},
          {kFbinst, L"(hd1) format --fat32 --align --primary 8m --extended 822m", 0, nullptr},
          {kFbinst, L"--usbrestart", 0, nullptr}},
         L"ud 8+822 | #1 843+13623 NTFS DATA F: active | #2 14466+801 FAT32 EFI E:"},
        {"fast mode's layout", L"usb-stick",
         {{kFbinst, L"(hd1) format --force --raw", 0, nullptr},
          {kGDisk, L"2 /del /all /y", 0, nullptr},
          {kGDisk, L"2 /cre /pri /sz:882 /for /q /v:EFI /END /y", 0, nullptr},
          {kGDisk, L"2  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y", 0,
           L"#1 14385+882 FAT32 EFI E: | #2 1+14384 NTFS DATA -"},
          {kBootice, L"/device=1 /partitions /firstpart=0 /quiet", 0, nullptr},
          {kBootice, L"/device=1 /partitions /activate /quiet", 0, nullptr},
          {kBootice, L"/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet", 0,
           L"boot grub4dos | #2 1+14384 NTFS DATA E: active | #1 14385+882 FAT32 EFI -"},
          {kFbinst, L"--usbrestart", 0, nullptr}},
         L"boot grub4dos | #1 1+14384 NTFS DATA E: active | #2 14385+882 FAT32 EFI -"},
        {"the upgrade shows the EFI partition under the stick's letter, then the data partition again",
         L"usb-ud-stick",
         {{kBootice, L"/device=1 /partitions /firstpart=1 /quiet", 0,
           L"ud 8+822 | #2 14466+801 FAT32 EFI E: | #1 843+13623 NTFS DATA - active"},
          {kBootice, L"/device=1 /partitions /firstpart=0 /quiet", 0, nullptr}},
         kUdStickAsMade},
        {"PECMD exchanges two used entries", L"usb-ud-stick",
         {{kPecmd, L"PART -usb -up -super -swap:2 1#1", 0, nullptr}},
         L"ud 8+822 | #2 14466+801 FAT32 EFI E: | #1 843+13623 NTFS DATA - active"},
        {"a partition made while the stick stays attached takes the lowest number no partition holds",
         L"usb-ud-stick",
         {{kBootice, L"/device=1 /partitions /firstpart=1 /quiet", 0, nullptr},
          {kGDisk, L"2 /del /p:1 /y", 0, L"ud 8+822 | #2 14466+801 FAT32 EFI E:"},
          {kGDisk, L"2  /cre /pri /for /NTFS /q /v:DATA /y", 0, nullptr}},
         L"ud 8+822 | #2 14466+801 FAT32 EFI E: | #1 830+13636 NTFS DATA -"},
        {"a UD area must fit before the first partition", L"usb-stick",
         {{kFbinst, L"(hd1) format --fat32 --align --primary 8m --extended 822m", 1, nullptr}}, kStickAsMade},
        {"no room at the end of a full stick", L"usb-stick",
         {{kGDisk, L"2 /cre /pri /sz:801 /for /q /v:EFI /END /y", 1, nullptr},
          {kGDisk, L"2 /cre /pri /sz:801 /for /q /y", 1, nullptr}},
         kStickAsMade},
        {"a partition the stick does not have", L"usb-stick",
         {{kBootice, L"/device=1 /partitions /firstpart=1 /quiet", 1, nullptr},
          {kGDisk, L"2 /del /p:2 /y", 1, nullptr}},
         kStickAsMade},
        {"disks the machine does not have", L"usb-stick",
         {{kGDisk, L"9 /del /all /y", 1, nullptr},
          {kFbinst, L"(hd8) format --force --raw", 1, nullptr},
          {kBootice, L"/device=8 /partitions /activate /quiet", 1, nullptr},
          {kPecmd, L"PART -usb -up -super -swap:3 8#2", 1, nullptr}},
         kStickAsMade},
        {"PECMD's -usb refuses the system disk", L"usb-stick",
         {{kPecmd, L"PART -usb -up -super -swap:2 0#1", 1, nullptr}}, kStickAsMade},
        {"command forms the stand-ins do not know", L"usb-stick",
         {{kFbinst, L"(hd1) frobnicate", 2, nullptr},
          {kFbinst, L"(hd1) format --raw", 2, nullptr},
          {kFbinst, L"format --force --raw", 2, nullptr},
          {kGDisk, L"2 /cre /y", 2, nullptr},
          {kGDisk, L"2 /del /y", 2, nullptr},
          {kBootice, L"/device=1 /partitions /quiet", 2, nullptr},
          {kBootice, L"/device=1 /mbr /install /type=NT60 /quiet", 2, nullptr},
          {kPecmd, L"PART 1#2", 2, nullptr}},
         kStickAsMade},
    };
    // Each case prepares its own SampleStick, and Prepare copies the description afresh, so no
    // case sees another's changes. The fixture's m_stick is not used here.
    for (const LayoutCase& test : cases) {
        SCOPED_TRACE(test.name);
        SampleStick stick;
        std::wstring error;
        ASSERT_TRUE(stick.Prepare(test.sample, error)) << std::string(error.begin(), error.end());
        for (const Step& step : test.steps) {
            // The nested traces name both the case and the step in any failure message.
            SCOPED_TRACE(std::wstring(step.tool) + L" " + step.arguments);
            const disktools::ToolResult result = stick.Run(step.tool, step.arguments);
            EXPECT_EQ(step.exitCode, result.exitCode) << std::string(result.output.begin(), result.output.end());
            if (step.exitCode == 2) {
                EXPECT_NE(std::wstring::npos, result.output.find(L"unknown command form")) << "the refusal says why";
            }
            if (step.layoutAfter) {
                EXPECT_EQ(step.layoutAfter, stick.Layout(1));
            }
        }
        EXPECT_EQ(test.layout, stick.Layout(1));
    }
}

TEST_F(DiskToolsTest, NewPartitionsGetEmptyFoldersOfTheirOwnAndRemovedOnesLoseTheirFiles)
{
    Prepare(L"usb-ud-stick");
    const std::wstring root = m_stick.Root();
    ASSERT_TRUE(scratch::WriteUtf8File(root + L"\\usb\\photo.txt", L"user data"));
    ASSERT_EQ(ERROR_SUCCESS, ::SHCreateDirectoryExW(nullptr, (root + L"\\usb-ud\\BOOT\\GRUB").c_str(), nullptr));
    ASSERT_TRUE(scratch::WriteUtf8File(root + L"\\usb-ud\\BOOT\\GRUB\\MENU.LST", L"menu"));

    ASSERT_EQ(0, m_stick.Run(kGDisk, L"2 /del /p:2 /y").exitCode);   // the EFI partition, second on the disk
    // The 500 MB EFI partition goes to the end of the disk. It must get a fresh folder under the
    // root instead of reusing usb2, which the deletion removed together with its files.
    ASSERT_EQ(0, m_stick.Run(kGDisk, L"2 /cre /pri /sz:500 /for /q /v:EFI /END /y").exitCode);
    const SimulatedDisk disk = m_stick.Disk(1);
    ASSERT_EQ(2u, disk.partitions.size());
    // This is entry order as Machine reads it: the new partition is expected as the second entry,
    // after the untouched data partition.
    const SimulatedPartition& efi = disk.partitions[1];
    EXPECT_EQ(L"EFI", efi.label);
    EXPECT_EQ(root, efi.folder.substr(0, root.size())) << "beside the machine's other folders";
    EXPECT_NE(root + L"\\usb2", efi.folder) << "a new folder, not the removed partition's";
    EXPECT_TRUE(FolderExists(efi.folder));
    EXPECT_FALSE(FolderExists(root + L"\\usb2")) << "the removed partition's files went with it";
    EXPECT_TRUE(FileExists(root + L"\\usb\\photo.txt")) << "the data partition was not touched";

    // A raw format removes the stick's partition folders and its UD folder, but the system disk
    // keeps its folder.
    ASSERT_EQ(0, m_stick.Run(kFbinst, L"(hd1) format --force --raw").exitCode);
    EXPECT_FALSE(FolderExists(root + L"\\usb"));
    EXPECT_FALSE(FolderExists(root + L"\\usb-ud"));
    EXPECT_FALSE(FolderExists(efi.folder));
    EXPECT_TRUE(FolderExists(root + L"\\system")) << "other disks keep their folders";
    // The description keeps its root reference, so it still moves with its folder.
    const std::wstring text = scratch::ReadUtf8File(m_stick.DescriptionPath());
    EXPECT_NE(std::wstring::npos, text.find(L"folder=%VARNIX_MACHINE_ROOT%\\system"));
}

TEST_F(DiskToolsTest, FormatAndConvertRunThroughTheCommandInterpreterAsTheMakerCallsThem)
{
    Prepare(L"usb-stick");
    const std::wstring root = m_stick.Root();
    ASSERT_TRUE(scratch::WriteUtf8File(root + L"\\usb\\photo.txt", L"user data"));
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_TRUE(FileExists(std::wstring(system) + L"\\format.exe") && FileExists(std::wstring(system) + L"\\convert.exe"))
        << "format.exe and convert.exe belong in the prefix's system32 (scripts/env.sh place_system_standins)";

    struct Case {
        const wchar_t* commandLine;
        int exitCode;
        const wchar_t* layout;
        bool filesKept;
        const wchar_t* journal;
    };
    // The cases share one stick and run in order, each on what the one before left. Converting an
    // NTFS partition again exits 1. Formatting the absent Q: exits 4 and changes nothing.
    // Formatting E: as FAT32 with label EFI deletes photo.txt, and the last convert keeps the EFI
    // label. Each journal line reads tool|exit|arguments, with Format journaled as format.exe and
    // the arguments after the command kept as typed, double spaces included.
    const Case cases[] = {
        {L"cmd.exe /C convert E: /fs:NTFS /x", 0, L"#1 1+15266 NTFS USBDISK E: active", true,
         L"convert.exe|0|E: /fs:NTFS /x"},
        {L"cmd.exe /C convert E: /fs:NTFS /x", 1, L"#1 1+15266 NTFS USBDISK E: active", true,
         L"convert.exe|1|E: /fs:NTFS /x"},
        {L"Cmd.exe /C Format Q: /fs:FAT32 /v:EFI  /q /x /y", 4, L"#1 1+15266 NTFS USBDISK E: active", true,
         L"format.exe|4|Q: /fs:FAT32 /v:EFI  /q /x /y"},
        {L"Cmd.exe /C Format E: /fs:FAT32 /v:EFI  /q /x /y", 0, L"#1 1+15266 FAT32 EFI E: active", false,
         L"format.exe|0|E: /fs:FAT32 /v:EFI  /q /x /y"},
        {L"cmd.exe /C convert E: /fs:NTFS /x", 0, L"#1 1+15266 NTFS EFI E: active", false,
         L"convert.exe|0|E: /fs:NTFS /x"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.commandLine);
        const disktools::ToolResult result = m_stick.RunCommandLine(test.commandLine);
        EXPECT_EQ(test.exitCode, result.exitCode) << std::string(result.output.begin(), result.output.end());
        EXPECT_EQ(test.layout, m_stick.Layout(1));
        EXPECT_EQ(test.filesKept, FileExists(root + L"\\usb\\photo.txt"));
        // This is checked before back(), which must not be called on an empty vector.
        ASSERT_FALSE(m_stick.JournalLines().empty());
        EXPECT_EQ(test.journal, m_stick.JournalLines().back());
    }
}

TEST_F(DiskToolsTest, InfoAndRestoreAnswerAsTheUdQueryReadsThem)
{
    Prepare(L"usb-ud-stick");
    struct Case {
        const char* name;
        bool udArea;
        bool corrupted;
        int infoExit;
        std::vector<const wchar_t*> printed;
        int restoreExit;
    };
    // The printed sizes are 8 and 822 MB counted in 512-byte sectors: 8 × 2048 = 16384 and 822 ×
    // 2048 = 1683456. A damaged area fails info with exit 1, yet info still prints the primary
    // size and restore succeeds. With no area, both info and restore exit 1.
    const std::vector<Case> cases = {
        {"a UD area of 8 + 822 MB", true, false, 0, {L" data size: 16384\r\n", L" data size: 1683456\r\n"}, 0},
        {"a damaged UD area", true, true, 1, {L"error: fb mbr corrupted\r\n", L" data size: 16384\r\n"}, 0},
        {"no UD area", false, false, 1, {L"error: fb mbr not initialized"}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case edits a fresh load of the description and saves it back, so the fbinst runs
        // below read the UD settings just set.
        SimulatedMachine machine = m_stick.Machine();
        // This takes index 1 of the disks vector as the stick, while Disk(1) elsewhere finds it by
        // number.
        SimulatedDisk& stick = machine.disks[1];
        // An empty udFolder is how the description says the disk has no UD area; Layout reads it
        // the same way.
        stick.udFolder = test.udArea ? m_stick.Root() + L"\\usb-ud" : L"";
        stick.udPrimaryMB = 8;
        stick.udExtendedMB = 822;
        stick.udCorrupted = test.corrupted;
        std::wstring error;
        ASSERT_TRUE(SaveMachineDescription(m_stick.DescriptionPath().c_str(), machine, error));

        const disktools::ToolResult info = m_stick.Run(kFbinst, L"(hd1) info");
        EXPECT_EQ(test.infoExit, info.exitCode);
        for (const wchar_t* text : test.printed)
            EXPECT_NE(std::wstring::npos, info.output.find(text)) << std::string(info.output.begin(), info.output.end());
        EXPECT_EQ(test.restoreExit, m_stick.Run(kFbinst, L"(hd1) restore").exitCode);
        const disktools::ToolResult again = m_stick.Run(kFbinst, L"(hd1) info");
        // This holds in every case: after restore, either the area was repaired or there was none
        // to report.
        EXPECT_EQ(std::wstring::npos, again.output.find(L"corrupted")) << "restore repaired it, or there was nothing";
    }
}

TEST_F(DiskToolsTest, AddLoadAndExtractFillTheUdAreaAndTheTarget)
{
    Prepare(L"usb-ud-stick");
    const std::wstring root = m_stick.Root();
    const std::wstring menu = root + L"\\menuud3.lst";
    ASSERT_TRUE(scratch::WriteUtf8File(menu, L"title PE from the UD area"));

    // add stores the menu file under the path given inside the UD area, and the StoredName check
    // requires the upper-case name to be kept as written.
    EXPECT_EQ(0, m_stick.Run(kFbinst, L"(hd1) add BOOT/GRUB/MENU.LST \"" + menu + L"\"").exitCode);
    EXPECT_EQ(L"title PE from the UD area", scratch::ReadUtf8File(root + L"\\usb-ud\\BOOT\\GRUB\\MENU.LST"));
    EXPECT_EQ(L"MENU.LST", StoredName(root + L"\\usb-ud\\BOOT\\GRUB\\MENU.LST")) << "the name as given";

    // load unpacks udpack.zip into the UD folder, and its entries arrive under their own
    // lower-case names.
    EXPECT_EQ(0, m_stick.Run(kFbinst, L"(hd1) load \"" + UdPackPath() + L"\"").exitCode);
    EXPECT_TRUE(FileExists(root + L"\\usb-ud\\grldr"));
    EXPECT_TRUE(FileExists(root + L"\\usb-ud\\boot\\grub\\menu.lst"));
    EXPECT_TRUE(FileExists(root + L"\\usb-ud\\boot\\bootmhr"));

    // Into the stick's partition by its letter (the fast mode), and into a folder (the ISO staging).
    const std::wstring staging = root + L"\\staging";
    struct Case {
        std::wstring arguments;
        int exitCode;
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
    };
    const std::vector<Case> cases = {
        {L"\"" + UdPackPath() + L"\" output \"boot/*\" \"E:/\"", 0,
         {root + L"\\usb\\boot\\grub\\menu.lst", root + L"\\usb\\boot\\bootmhr"}, {root + L"\\usb\\grldr"}},
        {L"\"" + UdPackPath() + L"\" output \"grldr\" \"E:/\"", 0, {root + L"\\usb\\grldr"}, {}},
        {L"\"" + UdPackPath() + L"\" output \"grldr\" \"" + staging + L"/\"", 0, {staging + L"\\grldr"}, {}},
        {L"\"" + UdPackPath() + L"\" output \"ntldr\" \"E:/\"", 1, {}, {root + L"\\usb\\ntldr"}},
        {L"\"" + root + L"\\missing.fba\" output \"grldr\" \"" + staging + L"2/\"", 1, {}, {staging + L"2\\grldr"}},
        {L"\"" + menu + L"\" output \"grldr\" \"" + staging + L"3/\"", 1, {}, {staging + L"3\\grldr"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments);
        EXPECT_EQ(test.exitCode, m_stick.Run(kFbinst, test.arguments).exitCode);
        for (const std::wstring& path : test.present)
            EXPECT_TRUE(FileExists(path)) << std::string(path.begin(), path.end());
        for (const std::wstring& path : test.absent)
            EXPECT_FALSE(FileExists(path)) << std::string(path.begin(), path.end());
    }
}

TEST_F(DiskToolsTest, UdWritesRefuseADiskWithoutUdAreaAndAFileThatDoesNotFit)
{
    Prepare(L"usb-stick");
    const std::wstring root = m_stick.Root();
    const std::wstring big = root + L"\\big.iso";
    // This writes 2 MiB of single-byte characters, too big for the 1 MB + 0 MB UD area made below.
    ASSERT_TRUE(scratch::WriteUtf8File(big, std::wstring(2 * 1024 * 1024, L'x')));

    // usb-stick has no UD area yet, so add must refuse with fbinst's not-initialized message.
    const disktools::ToolResult noArea = m_stick.Run(kFbinst, L"(hd1) add BOOT/BIG.ISO \"" + big + L"\"");
    EXPECT_EQ(1, noArea.exitCode);
    EXPECT_NE(std::wstring::npos, noArea.output.find(L"error: fb mbr not initialized"));

    // The raw format clears the disk first: a UD format over the existing partition exits 1, as
    // the layout test's "must fit" case shows.
    ASSERT_EQ(0, m_stick.Run(kFbinst, L"(hd1) format --force --raw").exitCode);
    ASSERT_EQ(0, m_stick.Run(kFbinst, L"(hd1) format --fat32 --align --primary 1m --extended 0m").exitCode);
    const std::wstring area = m_stick.Disk(1).udFolder;
    ASSERT_TRUE(FolderExists(area));
    EXPECT_EQ(1, m_stick.Run(kFbinst, L"(hd1) add BOOT/BIG.ISO \"" + big + L"\"").exitCode);
    // The refused add must leave no partial file behind.
    EXPECT_FALSE(FileExists(area + L"\\BOOT\\BIG.ISO"));
}

TEST_F(DiskToolsTest, JournalRecordsEveryCallAndTheFailureSettingFailsTheCountedOnesWithoutChange)
{
    Prepare(L"usb-stick");
    // Each entry reads tool:text:N. A call fails when it is the Nth call of that tool whose
    // arguments contain text, and * stands for any text or any count. Tool names match whatever
    // their case, so gdisk.exe matches GDisk.exe.
    ScopedEnvironment fail(L"VARNIX_DISKTOOLS_FAIL",
                           L"GDisk.exe:/cre:2,fbinst.exe:format:1,bootice.exe:*:*,gdisk.exe:/v:DATA:3");
    // The first format is fbinst's first format call, so it fails. The DATA create is GDisk's
    // second /cre call and fails, but it still counts as the first /v:DATA call. That makes the
    // retry the second /v:DATA call, which succeeds, and the last create the third, which fails
    // although there is room. Both bootice calls fail under *:*. /del /p:1 removes the data
    // partition, first by position. Failed calls leave the layout as it was.
    const Step steps[] = {
        {kFbinst, L"(hd1) format --force --raw", 1, kStickAsMade},
        {kFbinst, L"(hd1) format --force --raw", 0, L""},
        {kGDisk, L"2 /cre /pri /sz:801 /for /q /v:EFI /END /y", 0, L"#1 14466+801 FAT32 EFI E:"},
        {kGDisk, L"2  /cre /pri /for /NTFS /q /v:DATA /y", 1, L"#1 14466+801 FAT32 EFI E:"},
        {kGDisk, L"2  /cre /pri /for /NTFS /q /v:DATA /y", 0, L"#1 14466+801 FAT32 EFI E: | #2 1+14465 NTFS DATA -"},
        {kBootice, L"/device=1 /partitions /activate /quiet", 1, L"#1 14466+801 FAT32 EFI E: | #2 1+14465 NTFS DATA -"},
        {kBootice, L"/device=1 /partitions /firstpart=0 /quiet", 1, L"#1 14466+801 FAT32 EFI E: | #2 1+14465 NTFS DATA -"},
        {kGDisk, L"2 /del /p:1 /y", 0, L"#1 14466+801 FAT32 EFI E:"},
        {kGDisk, L"2 /cre /pri /sz:100 /for /q /v:DATA /y", 1, L"#1 14466+801 FAT32 EFI E:"},
    };
    std::vector<std::wstring> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::wstring(step.tool) + L" " + step.arguments);
        const disktools::ToolResult result = m_stick.Run(step.tool, step.arguments);
        EXPECT_EQ(step.exitCode, result.exitCode);
        EXPECT_EQ(step.layoutAfter, m_stick.Layout(1));
        // Every call is journaled in call order as tool|exit|arguments, failed ones included.
        expected.push_back(std::wstring(step.tool) + L"|" + std::to_wstring(step.exitCode) + L"|" + step.arguments);
    }
    EXPECT_EQ(expected, m_stick.JournalLines());
}

TEST_F(DiskToolsTest, AParentStartedLikeTheMakerReadsTheGrowingDotsFromTheToolsConsole)
{
    Prepare(L"usb-ud-stick");
    const std::wstring record = m_stick.Root() + L"\\dots.txt";
    // The reader runs fbinst load as the maker would, taking the command line from
    // VARNIX_DOTS_COMMAND and writing its record to dots.txt through VARNIX_DOTS_RECORD.
    const std::wstring tool = L"\"" + m_stick.ToolPath(kFbinst) + L"\" (hd1) load \"" + UdPackPath() + L"\"";
    ScopedEnvironment recordPath(L"VARNIX_DOTS_RECORD", record.c_str());
    ScopedEnvironment command(L"VARNIX_DOTS_COMMAND", tool.c_str());
    struct Case {
        const char* name;
        DWORD creationFlags;
        const wchar_t* freeFirst;
    };
    // A window-less program as a user starts it has no console. Under Wine one started by a console
    // program such as this test shares that console (AttachConsole then fails with
    // ERROR_ACCESS_DENIED) until it lets go of it; the tool it starts opens a console of its own.
    const Case cases[] = {
        {"started without a console", DETACHED_PROCESS, nullptr},
        {"started with this test's console, freed before attaching", 0, L"1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ::DeleteFileW(record.c_str());
        // A null value removes the variable, so in that case the reader skips FreeConsole.
        ScopedEnvironment freeFirst(L"VARNIX_DOTS_FREE_FIRST", test.freeFirst);
        std::wstring reader = L"\"" + machineharness::BuildPath(L"tests\\standins\\ConsoleDotsReader.exe") + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // Handles are not inherited. DETACHED_PROCESS starts the reader with no console, while 0
        // lets it share this test's console.
        ASSERT_TRUE(::CreateProcessW(nullptr, &reader[0], nullptr, nullptr, FALSE, test.creationFlags, nullptr, nullptr,
                                     &startup, &process));
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);

        const std::wstring text = scratch::ReadUtf8File(record);
        // A find result of 0 means the record starts with this prefix, that is, the reader
        // attached to the tool's console.
        ASSERT_EQ(0u, text.find(L"attached=1 counts=")) << std::string(text.begin(), text.end());
        // 7 is the length of "counts=", and the counts run up to " exit=".
        const size_t countsStart = text.find(L"counts=") + 7;
        const std::wstring counts = text.substr(countsStart, text.find(L" exit=") - countsStart);
        std::vector<int> seen;
        // This splits the comma list. An empty list gives no numbers, which the size check below
        // then reports.
        for (size_t start = 0; start < counts.size();) {
            size_t comma = counts.find(L',', start);
            if (comma == std::wstring::npos)
                comma = counts.size();
            seen.push_back(_wtoi(counts.substr(start, comma - start).c_str()));
            start = comma + 1;
        }
        // The reader appends a count only when it changes. At least five entries therefore means
        // five distinct dot counts were seen while the tool ran, and each must exceed the one
        // before.
        EXPECT_GE(seen.size(), 5u) << "a reader polling the console sees the count grow";
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i], seen[i - 1]);
        ASSERT_FALSE(seen.empty());
        // The reader reads 20 cells of the top row, so 20 is the most it can count.
        EXPECT_EQ(20, seen.back()) << "20 dots: 100 %";
        EXPECT_NE(std::wstring::npos, text.find(L"exit=0"));
    }
    // After both runs, the UD area holds the loaded pack's grldr.
    EXPECT_TRUE(FileExists(m_stick.Root() + L"\\usb-ud\\grldr"));
}
}  // namespace
