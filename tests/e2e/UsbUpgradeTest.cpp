// "无损升级" of VarnixSim.exe on sample machines with a stick that a making left, its disk tools the
// stand-ins of the tools folder, against the sample server: what the user is told, the disk
// tools' calls, the EFI partition and UD area made anew, and the data partition's files, which
// no upgrade (nor a refused or failed one) may change.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "disk/WineDriveLinks.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/UsbMakingChecks.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/WideText.h"

using namespace usbmakingtest;
using testtext::Utf8;
using testsupport::WaitFor;

namespace {

const NotedBox kUpgradeFailed = {0x10, false, 10, L"抱歉,启动U盘升级失败,数据分区的文件都还在,请重新插拔U盘后再试"};
const NotedBox kUpgradeFailedDataHidden = {
    0x10, false, 10,
    L"抱歉,启动U盘升级失败,数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示"};
const NotedBox kDebugOn = {0x40, false, 0, L"已开启调试模式"};
// The upgrade's clock (the making's is kPinnedTime): the marker holds the upgrade's line.

// The fbinst calls that read the UD area before anything else.
// Every upgrade begins with the USB disks seen afresh, then asks for the UD area.
const std::vector<std::wstring> kUdQueryWithArea = {L"fbinst.exe|0|--usbrestart", L"fbinst.exe|0|(hd1) restore",
                                                    L"fbinst.exe|0|(hd1) info"};
const std::vector<std::wstring> kUdQueryWithoutArea = {L"fbinst.exe|0|--usbrestart", L"fbinst.exe|1|(hd1) restore",
                                                       L"fbinst.exe|1|(hd1) info"};
const wchar_t kShowEfi[] = L"bootice.exe|0|/device=1 /partitions /firstpart=1 /quiet";
const wchar_t kDataFirst[] = L"bootice.exe|0|/device=1 /partitions /firstpart=0 /quiet";
const wchar_t kFormatE[] = L"format.exe|0|E: /fs:FAT32 /v:EFI  /q /x /y";
const wchar_t kDataFirstFailed[] = L"bootice.exe|1|/device=1 /partitions /firstpart=0 /quiet";
const wchar_t kReattach[] = L"fbinst.exe|0|--usbrestart";
// bootice cannot put the data partition back in front, however often it is asked.
const wchar_t kPutBackFails[] = L"VARNIX_DISKTOOLS_FAIL=bootice.exe:/firstpart=0:*";

// The boxes of a run up to the question that closing the program asks.
std::vector<NotedBox> Boxes(const usbrun::MakingRun& run)
{
    std::vector<NotedBox> boxes = run.boxes;
    if (!boxes.empty() && boxes.back().text == L"程序正在运行中,确定要退出程序吗?")
        boxes.pop_back();
    return boxes;
}

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), ::towupper);
    return text;
}

std::vector<std::wstring> Joined(std::vector<std::wstring> first, const std::vector<std::wstring>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class UsbUpgradeTest : public UsbMakingTest {
protected:
    // Lays out the sample; false (with run.why) when it could not.
    bool Prepare(const usbrun::MakingOptions& options, usbrun::MakingRun& run)
    {
        return usbrun::PrepareMaking(m_root.Path(), options, run);
    }
    // A making or an upgrade on the machine as it is now.
    usbrun::MakingRun RunOn(usbrun::MakingRun run, usbrun::MakingOptions options, const wchar_t* time)
    {
        options.env.push_back(time);
        usbrun::RunMaking(m_root.Path(), options, m_server, run);
        return run;
    }
    static usbrun::MakingOptions Upgrade(const wchar_t* sample)
    {
        usbrun::MakingOptions options;
        options.sample = sample;
        options.upgrade = true;
        return options;
    }

    // A user's files on a folder of the stick: a document, a picture in a folder of its own, a
    // Chinese name; their bytes as they are now.
    static std::map<std::wstring, std::string> PutUserFiles(const std::wstring& folder)
    {
        std::string picture(300000, '\0');
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<char>(i * 7 + i / 251);
        ::CreateDirectoryW((folder + L"\\照片").c_str(), nullptr);
        scratch::WriteBytes(folder + L"\\工作报告.docx", "a report the user keeps on the stick");
        scratch::WriteBytes(folder + L"\\照片\\2021.jpg", picture);
        return FilesBelow(folder);
    }

    // What a making leaves on the EFI partition of a stick without a UD area: the marker and the
    // PE key file. Only such a partition is formatted by an upgrade.
    void PutMakingMarks(const std::wstring& efiFolder) const
    {
        ::CreateDirectoryW((efiFolder + L"\\boot").c_str(), nullptr);
        scratch::WriteBytes(efiFolder + L"\\" + kMarkerName, kMarkerLine);
        scratch::WriteBytes(efiFolder + L"\\boot\\" + m_oem.prefix + L"pe.key", "[pe]");
    }

    // A sample stick as a making leaves it: the user's files (kept in userFiles) put on its data
    // partition, the making's marks on its EFI partition. False (with run.why) when it could not.
    bool PrepareMadeSample(const usbrun::MakingOptions& options, usbrun::MakingRun& run,
                           std::map<std::wstring, std::string>& userFiles)
    {
        if (!Prepare(options, run))
            return false;
        userFiles = PutUserFiles(m_root.Path() + L"\\usb");
        PutMakingMarks(m_root.Path() + L"\\usb2");
        return true;
    }

    // A stick made in the mode, the user's files put on its data partition (MBR entry 0) and a
    // stale file on its EFI partition (entry 1); the run, the data partition as made and the
    // user's files. A failed making leaves why set.
    struct MadeStick {
        usbrun::MakingRun run;
        SimulatedPartition data;
        std::map<std::wstring, std::string> userFiles;
        std::string why;
    };
    MadeStick MakeStickWithUserFiles(const wchar_t* mode)
    {
        usbrun::MakingOptions making;
        making.mode = mode;
        MadeStick made;
        if (!Prepare(making, made.run)) {
            made.why = made.run.why;
            return made;
        }
        made.run = RunOn(made.run, making, kPinnedTime);
        const SimulatedDisk* stick = usbrun::DiskNumbered(made.run.machine, 1);
        const SimulatedPartition* data = stick ? usbrun::PartitionInSlot(*stick, 0) : nullptr;
        const SimulatedPartition* efi = stick ? usbrun::PartitionInSlot(*stick, 1) : nullptr;
        if (!made.run.why.empty() || Boxes(made.run) != std::vector<NotedBox>{kMakeQuestion, kMade} || !data || !efi) {
            made.why = "the making did not make the stick: " + made.run.why;
            return made;
        }
        made.data = *data;
        made.userFiles = PutUserFiles(data->folder);
        // An old file among the making's own goes with the EFI partition's format.
        scratch::WriteBytes(efi->folder + L"\\boot\\left-over.txt", "stale");
        return made;
    }

    // The EFI partition's files after an upgrade; with a UD area the grub4dos files stay there.
    std::vector<std::wstring> EfiNames(bool withGrub) const
    {
        const std::wstring prefix = Lower(m_oem.prefix);
        std::vector<std::wstring> names = {
            L"boot\\" + Lower(PeFile(L"7pe")), L"boot\\" + Lower(PeFile(L"10pe")), L"boot\\" + prefix + L"pe.key", L"boot\\b7d",
            L"boot\\bhd", L"boot\\boot.sdi", L"boot\\bootm7r", L"boot\\bootmhr", L"boot\\fonts\\chs_boot.ttf",
            L"boot\\fonts\\wgl4_boot.ttf", L"boot\\zh-cn\\bootmgr.exe.mui", L"efi\\boot\\bootx64.efi",
            L"efi\\boot\\zh-cn\\bootx64.efi.mui", L"efi\\microsoft\\boot\\bcd",
            L"efi\\microsoft\\boot\\fonts\\chs_boot.ttf", L"efi\\microsoft\\boot\\fonts\\wgl4_boot.ttf",
            Lower(kMarkerName)};
        if (withGrub) {
            for (const wchar_t* name : {L"grldr", L"boot\\grub\\menu.lst", L"boot\\grub\\fonts"})
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The calls that fill the UD area anew, cut at the run's paths.
    std::vector<std::wstring> UdRebuildCalls(int extendedMb) const
    {
        const std::wstring prefix = Upper(m_oem.prefix);
        return {L"fbinst.exe|0|(hd1) format --fat32 --align --primary 8m --extended " + std::to_wstring(extendedMb) + L"m",
                L"fbinst.exe|0|(hd1) load …",
                L"fbinst.exe|0|(hd1) add BOOT/GRUB/MENU.LST …",
                L"oscdimg.exe|0|-m -o -u2 -h -bootdata:2#p0,e,b…",
                L"fbinst.exe|0|(hd1) add BOOT/" + prefix + L"HX64.ISO …",
                L"oscdimg.exe|0|-m -o -u2 -h -b…",
                L"fbinst.exe|0|(hd1) add BOOT/" + prefix + L"7X86.ISO …",
                L"fbinst.exe|0|(hd1) add BOOT/IMGS/DAVUZOR.IMG …"};
    }

    // The data partition in front under the stick's letter, labelled, with the user's files.
    void ExpectDataKept(const SimulatedDisk& stick, const std::map<std::wstring, std::string>& userFiles,
                        const std::wstring& label)
    {
        const SimulatedPartition* data = usbrun::PartitionInSlot(stick, 0);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(L"NTFS", data->fileSystem);
        EXPECT_EQ(label, data->label);
        EXPECT_EQ(L"E:", data->letter);
        EXPECT_EQ(Names(userFiles), Names(FilesBelow(data->folder)));
        EXPECT_TRUE(userFiles == FilesBelow(data->folder)) << "the user's files changed";
    }

    // The data partition behind the EFI partition, without a letter, every file as it was.
    static void ExpectDataHidden(const usbrun::MakingRun& run, const std::map<std::wstring, std::string>& userFiles)
    {
        const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
        ASSERT_NE(nullptr, stick);
        const SimulatedPartition* front = usbrun::PartitionInSlot(*stick, 0);
        const SimulatedPartition* behind = usbrun::PartitionInSlot(*stick, 1);
        ASSERT_TRUE(front && behind);
        EXPECT_EQ(L"EFI", front->label);
        EXPECT_EQ(L"E:", front->letter);
        EXPECT_EQ(L"", behind->letter);
        EXPECT_TRUE(userFiles == FilesBelow(behind->folder)) << "the user's files changed";
    }

    // The letters lead to the partitions that hold them now, as Windows shows them when the
    // program starts again after a tool changed the stick behind its back.
    static void LinkLetters(const SimulatedMachine& machine)
    {
        for (const SimulatedDisk& disk : machine.disks) {
            for (const SimulatedPartition& partition : disk.partitions) {
                if (!partition.letter.empty() && !partition.folder.empty())
                    EXPECT_TRUE(LinkDriveLetter(partition.letter.c_str(), partition.folder.c_str(), true));
            }
        }
    }

    // The stick pulled and plugged again: Windows numbers its partitions afresh in entry order.
    static void Replug(usbrun::MakingRun& run)
    {
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(run.description.c_str(), run.machine, error)) << Utf8(error);
        for (SimulatedDisk& disk : run.machine.disks) {
            if (disk.number != 1)
                continue;
            std::sort(disk.partitions.begin(), disk.partitions.end(),
                      [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
            int number = 0;
            for (SimulatedPartition& partition : disk.partitions)
                partition.number = ++number;
        }
        ASSERT_TRUE(SaveMachineDescription(run.description.c_str(), run.machine, error)) << Utf8(error);
    }

    // An upgrade closed once bootice has been started to show the EFI partition; bootice goes on
    // after the program has gone and leaves the EFI partition in front.
    // The upgrade closed while a tool holds (VARNIX_DISKTOOLS_HOLD's form "<tool>:<argument>:1"),
    // and the stick as that tool left it once it ended its work on its own.
    usbrun::MakingRun UpgradeClosedWhileHeld(const usbrun::MakingRun& before, const wchar_t* sample, const wchar_t* held,
                                             const wchar_t* endedCall)
    {
        usbrun::MakingOptions options = Upgrade(sample);
        options.env = {std::wstring(L"VARNIX_DISKTOOLS_HOLD=") + held};
        options.closeAt = std::wstring(held).substr(0, std::wstring(held).find(L':')) + L"|held|";
        usbrun::MakingRun run = RunOn(before, options, kUpgradeTime);
        const std::wstring journal = m_root.Path() + L"\\disktools.journal";
        const bool ended = WaitFor([&] {
            const std::vector<std::wstring> calls = usbrun::JournalLines(journal);
            return std::find(calls.begin(), calls.end(), endedCall) != calls.end();
        }, 30000);
        if (run.why.empty() && !ended)
            run.why = "the held tool did not end its work after the close";
        run.toolCalls = usbrun::JournalLines(journal);
        std::wstring error;
        LoadMachineDescription(run.description.c_str(), run.machine, error);
        return run;
    }
};

// A stick made in the compatible mode, then files of the user on its data partition, then the
// upgrade: the EFI partition (shown by bootice for the time of it) formatted and filled anew, the
// UD area made again for the upgrade's sizes, the data partition back in front with every file.
TEST_F(UsbUpgradeTest, ACompatibleStickGetsNewBootFilesAndKeepsTheUsersFiles)
{
    const MadeStick made = MakeStickWithUserFiles(L"compatible");
    ASSERT_EQ("", made.why);
    const SimulatedPartition& dataBefore = made.data;
    const std::map<std::wstring, std::string>& userFiles = made.userFiles;
    const usbrun::MakingRun upgraded = RunOn(made.run, Upgrade(L"usb-stick"), kUpgradeTime);
    ASSERT_EQ("", upgraded.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(upgraded));
    const std::vector<std::wstring> expectedCalls =
        Joined(Joined(kUdQueryWithArea, {kShowEfi, kFormatE, kDataFirst}),
               Joined(UdRebuildCalls(30), {L"fbinst.exe|0|--usbrestart"}));
    EXPECT_EQ(expectedCalls, ToolNamesAndCommands(upgraded.toolCalls));

    const SimulatedDisk* stick = usbrun::DiskNumbered(upgraded.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    const SimulatedPartition* data = usbrun::PartitionInSlot(*stick, 0);
    EXPECT_EQ(dataBefore.offset, data->offset);
    EXPECT_EQ(dataBefore.length, data->length);
    EXPECT_TRUE(data->active);

    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_NE(nullptr, efi);
    EXPECT_EQ(L"FAT32", efi->fileSystem);
    EXPECT_EQ(L"EFI", efi->label);
    EXPECT_EQ(L"", efi->letter);
    const std::map<std::wstring, std::string> files = FilesBelow(efi->folder);
    EXPECT_EQ(EfiNames(false), Names(files));
    EXPECT_EQ(kUpgradeMarkerLine, files.at(Lower(kMarkerName)));
    EXPECT_EQ(BootFile(L"bootmgfw.efi"), files.at(L"efi\\boot\\bootx64.efi"));

    // The UD area of 8 + 30 MB (the upgrade's sizes) with the pack, the menu, both ISOs and the
    // add-on pack; the ISOs are gone from the download folder.
    EXPECT_EQ(8, stick->udPrimaryMB);
    EXPECT_EQ(30, stick->udExtendedMB);
    const std::wstring prefix = Lower(m_oem.prefix);
    std::vector<std::wstring> areaNames = {L"grldr", L"boot\\grub\\menu.lst", L"boot\\grub\\fonts",
                                           L"boot\\" + prefix + L"hx64.iso", L"boot\\" + prefix + L"7x86.iso",
                                           L"boot\\imgs\\davuzor.img"};
    std::sort(areaNames.begin(), areaNames.end());
    const std::map<std::wstring, std::string> area = FilesBelow(stick->udFolder);
    EXPECT_EQ(areaNames, Names(area));
    EXPECT_EQ(BootFile(L"MENUUD3.LST"), area.at(L"boot\\grub\\menu.lst"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((upgraded.downloads + L"\\" + m_oem.prefix + L"hx64.iso").c_str()));
}

// A stick made in the fast mode (no UD area), then files of the user on its data partition,
// then the upgrade: grub4dos and its files released into the EFI partition again with the plain
// menu, the MBR's boot code written again; no ISO and no add-on pack anywhere.
TEST_F(UsbUpgradeTest, AFastStickGetsGrub4dosAgainAndKeepsTheUsersFiles)
{
    const MadeStick made = MakeStickWithUserFiles(L"fast");
    ASSERT_EQ("", made.why);
    const std::map<std::wstring, std::string>& userFiles = made.userFiles;
    const usbrun::MakingRun run = RunOn(made.run, Upgrade(L"usb-stick"), kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(run));
    EXPECT_EQ(Joined(kUdQueryWithoutArea,
                     {kShowEfi, kFormatE, L"fbinst.exe|0|…", L"fbinst.exe|0|…", kDataFirst,
                      L"bootice.exe|0|/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet",
                      L"fbinst.exe|0|--usbrestart"}),
              ToolNamesAndCommands(run.toolCalls));
    // The two releases: the pack's boot folder, then the loader, into the EFI partition's letter.
    std::vector<std::wstring> releases;
    for (const std::wstring& call : run.toolCalls) {
        if (call.find(L" output ") != std::wstring::npos)
            releases.push_back(call.substr(call.find(L" output ")));
    }
    EXPECT_EQ((std::vector<std::wstring>{L" output \"boot/*\" \"E:/\"", L" output \"grldr\" \"E:/\""}), releases);

    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    EXPECT_TRUE(stick->udFolder.empty());
    EXPECT_EQ(L"grub4dos", stick->bootCode);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_NE(nullptr, efi);
    EXPECT_EQ(L"EFI", efi->label);
    const std::map<std::wstring, std::string> files = FilesBelow(efi->folder);
    EXPECT_EQ(EfiNames(true), Names(files));
    EXPECT_EQ(kUpgradeMarkerLine, files.at(Lower(kMarkerName)));
}

// A Windows that shows every partition of the stick: the EFI partition's own letter is formatted
// and filled, bootice changes nothing, and the data partition gets no boot file.
TEST_F(UsbUpgradeTest, AnEfiPartitionWithALetterOfItsOwnIsFilledUnderThatLetter)
{
    const usbrun::MakingOptions options = Upgrade(L"usb-ud-stick-two-letters");
    usbrun::MakingRun run;
    ASSERT_TRUE(Prepare(options, run)) << run.why;
    const std::map<std::wstring, std::string> userFiles = PutUserFiles(m_root.Path() + L"\\usb");
    run = RunOn(run, options, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(run));
    EXPECT_EQ(Joined(Joined(kUdQueryWithArea, {L"format.exe|0|F: /fs:FAT32 /v:EFI  /q /x /y"}),
                     Joined(UdRebuildCalls(30), {L"fbinst.exe|0|--usbrestart"})),
              ToolNamesAndCommands(run.toolCalls));
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_NE(nullptr, efi);
    EXPECT_EQ(L"F:", efi->letter);
    EXPECT_EQ(EfiNames(false), Names(FilesBelow(efi->folder)));
}

// Sticks the upgrade refuses before it writes anything, and one whose first partition would be
// refused without a UD area but passes that check with one.
struct RefusalCase {
    const char* name;
    const wchar_t* sample;
    bool showUsbHdd;
    bool debugMode;
    std::vector<NotedBox> boxes;
    std::vector<std::wstring> calls;   // all of them, or the first ones when more follow
    bool moreCalls;
};

class UsbUpgradeRefusalTest : public UsbUpgradeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UsbUpgradeRefusalTest, TheUserIsToldTheStickDoesNotFitAndItsFilesStay)
{
    const RefusalCase& test = GetParam();
    usbrun::MakingOptions options = Upgrade(test.sample);
    options.showUsbHdd = test.showUsbHdd;
    options.debugMode = test.debugMode;
    usbrun::MakingRun run;
    ASSERT_TRUE(Prepare(options, run)) << run.why;
    const std::map<std::wstring, std::string> first = PutUserFiles(m_root.Path() + L"\\usb");
    const std::map<std::wstring, std::string> second = PutUserFiles(m_root.Path() + L"\\usb2");
    run = RunOn(run, options, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ(test.boxes, Boxes(run));
    std::vector<std::wstring> calls = ToolNamesAndCommands(run.toolCalls);
    if (test.moreCalls && calls.size() > test.calls.size())
        calls.resize(test.calls.size());
    EXPECT_EQ(test.calls, calls);
    if (!test.moreCalls) {
        EXPECT_TRUE(first == FilesBelow(m_root.Path() + L"\\usb"));
        EXPECT_TRUE(second == FilesBelow(m_root.Path() + L"\\usb2"));
    }
}

const NotedBox kDebugStart = {0x40, false, 10, L"开始升级启动U盘,目标磁盘1"};

// Debug mode: the question, the download check's notes (the sample holds only one PE), the
// upgrade's own notes up to its refusal, the outcome.
std::vector<NotedBox> DebugBoxes(std::vector<NotedBox> notes)
{
    std::vector<NotedBox> boxes = {kDebugOn, kUpgradeQuestion, {0x40, false, 10, L"PE需要下载"},
                                   {0x40, false, 10, L"PE增强包需要下载"}, {0x40, false, 10, L"有下载项,需要初始化迅雷"}};
    boxes.insert(boxes.end(), notes.begin(), notes.end());
    boxes.push_back(kNotUpgradable);
    return boxes;
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, UsbUpgradeRefusalTest,
    ::testing::Values(
        // A USB hard disk: no tool runs.
        RefusalCase{"usb hard disk", L"usb-hdd", true, false, {kUpgradeQuestion, kNotUpgradable}, {}, false},
        RefusalCase{"usb hard disk in debug mode", L"usb-hdd", true, true,
                    DebugBoxes({{0x40, false, 10, L"不支持移动硬盘,升级失败"}}), {}, false},
        // No UD area and the first partition at sector 63: no room for the MBR's boot code.
        RefusalCase{"first partition at sector 63", L"usb-fast-stick-63", false, false,
                    {kUpgradeQuestion, kNotUpgradable}, kUdQueryWithoutArea, false},
        RefusalCase{"first partition at sector 63 in debug mode", L"usb-fast-stick-63", false, true,
                    DebugBoxes({kDebugStart, {0x40, false, 10, L"第一个分区前面空闲空间小地1M,无法升级"}}),
                    kUdQueryWithoutArea, false},
        // With a UD area the same start passes that check, but the new UD area would not fit in
        // front of the data partition: refused before anything is written, and the user hears why.
        RefusalCase{"first partition at sector 63 with a UD area", L"usb-ud-stick-63", false, false,
                    {kUpgradeQuestion, {0x10, false, 10, L"抱歉,U盘的UD分区放不下新版本的启动文件,无法无损升级,U盘上的文件都没有改动.\r\n"
                                                          L"如需使用新版本,请备份重要文件后尝试全新制作"}},
                    kUdQueryWithArea, false},
        // An EFI partition of 99 MB where 100 are needed.
        RefusalCase{"efi partition too small", L"usb-ud-stick-efi99", false, true,
                    DebugBoxes({kDebugStart, {0x40, false, 10, L"EFI分区太小,无法升级"}}),
                    kUdQueryWithArea, false},
        // A stick of the user's own whose second partition is labelled "EFI" and holds files, but
        // no making left it: bootice shows it to be read, then puts the data partition back.
        RefusalCase{"an efi partition of the user's own", L"usb-fast-stick", false, false,
                    {kUpgradeQuestion, kNotUpgradable}, Joined(kUdQueryWithoutArea, {kShowEfi, kDataFirst}), false},
        RefusalCase{"an efi partition of the user's own in debug mode", L"usb-fast-stick", false, true,
                    DebugBoxes({kDebugStart,
                                {0x40, false, 10, L"bootice显示隐藏分区返回代码为:0,命令行为:\r\n/device=1 /partitions /firstpart=1 /quiet"},
                                {0x40, false, 10, L"EFI分区不是本软件制作的,无法升级"},
                                {0x40, false, 10, L"bootice理顺分区返回代码为:0,命令行为:\r\n/device=1 /partitions /firstpart=0 /quiet"}}),
                    Joined(kUdQueryWithoutArea, {kShowEfi, kDataFirst}), false},
        // Two volumes of the user's own: the second is no EFI partition and is not formatted.
        RefusalCase{"second partition of the user's", L"usb-two-volumes", false, true,
                    DebugBoxes({kDebugStart, {0x40, false, 10, L"第二个分区不是EFI分区,无法升级"}}),
                    kUdQueryWithoutArea, false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return CaseName(info.param.name); });

// Sticks of the user's own with a partition labelled "EFI" that no making left, which an upgrade
// must neither take for a half-done one nor format: the user hears the stick does not fit, and
// its table and every file are as they were.
struct UsersEfiCase {
    const char* name;
    const wchar_t* sample;
    // What the "EFI" partition holds (its folder is usb2).
    std::function<void(const std::wstring& efi)> fill;
    std::vector<std::wstring> calls;
};

class UsbUsersEfiPartitionTest : public UsbUpgradeTest, public ::testing::WithParamInterface<UsersEfiCase> {};

TEST_P(UsbUsersEfiPartitionTest, TheStickIsRefusedAndLeftAsItWas)
{
    const UsersEfiCase& test = GetParam();
    const usbrun::MakingOptions options = Upgrade(test.sample);
    usbrun::MakingRun run;
    ASSERT_TRUE(Prepare(options, run)) << run.why;
    const std::map<std::wstring, std::string> data = PutUserFiles(m_root.Path() + L"\\usb");
    test.fill(m_root.Path() + L"\\usb2");
    const std::map<std::wstring, std::string> efi = FilesBelow(m_root.Path() + L"\\usb2");
    SimulatedMachine before;
    std::wstring error;
    ASSERT_TRUE(LoadMachineDescription(run.description.c_str(), before, error)) << Utf8(error);
    const SimulatedDisk* stickBefore = usbrun::DiskNumbered(before, 1);
    ASSERT_NE(nullptr, stickBefore);

    run = RunOn(run, options, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kNotUpgradable}), Boxes(run));
    EXPECT_EQ(test.calls, ToolNamesAndCommands(run.toolCalls));
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    EXPECT_EQ(Utf8(DescribeDisk(*stickBefore)), Utf8(DescribeDisk(*stick)));
    EXPECT_TRUE(data == FilesBelow(m_root.Path() + L"\\usb")) << "the data partition's files changed";
    EXPECT_TRUE(efi == FilesBelow(m_root.Path() + L"\\usb2")) << "the EFI partition's files changed";
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, UsbUsersEfiPartitionTest,
    ::testing::Values(
        // Windows shows both partitions; the empty "EFI" one lies in front of the data partition
        // but in the second entry: no upgrade left that table, and it stays.
        UsersEfiCase{"an empty efi partition in front of the data partition", L"usb-stick-efi-in-front",
                     [](const std::wstring&) {}, kUdQueryWithoutArea},
        // The second partition's only files lie in "System Volume Information": shown to be read,
        // not formatted, the data partition put back in front.
        UsersEfiCase{"an efi partition whose files lie in system volume information", L"usb-fast-stick",
                     [](const std::wstring& efi) {
                         const std::wstring svi = efi + L"\\System Volume Information";
                         ::CreateDirectoryW(svi.c_str(), nullptr);
                         scratch::WriteBytes(svi + L"\\IndexerVolumeGuid", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
                         scratch::WriteBytes(svi + L"\\WPSettings.dat", std::string(12, '\x0C'));
                         scratch::WriteBytes(svi + L"\\账本.xlsx", "the user's accounts");
                     },
                     Joined(kUdQueryWithoutArea, {kShowEfi, kDataFirst})}),
    [](const ::testing::TestParamInfo<UsersEfiCase>& info) { return CaseName(info.param.name); });

// A tool that fails once the EFI partition is formatted: the upgrade ends with its failure box,
// the data partition is back in front under the stick's letter and holds every file it held.
struct FailureCase {
    const char* name;
    const wchar_t* sample;
    const wchar_t* failure;
    std::vector<std::wstring> lastCalls;
    // bootice could not put the data partition back: it stays behind the EFI partition.
    bool dataHidden = false;
};

class UsbUpgradeFailureTest : public UsbUpgradeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UsbUpgradeFailureTest, TheDataPartitionSurvivesAndTheUserIsToldTheUpgradeFailed)
{
    const FailureCase& test = GetParam();
    usbrun::MakingOptions options = Upgrade(test.sample);
    options.env = {std::wstring(L"VARNIX_DISKTOOLS_FAIL=") + test.failure};
    usbrun::MakingRun run;
    std::map<std::wstring, std::string> userFiles;
    ASSERT_TRUE(PrepareMadeSample(options, run, userFiles)) << run.why;
    run = RunOn(run, options, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, test.dataHidden ? kUpgradeFailedDataHidden : kUpgradeFailed}),
              Boxes(run));
    const std::vector<std::wstring> calls = ToolNamesAndCommands(run.toolCalls);
    ASSERT_GE(calls.size(), test.lastCalls.size());
    EXPECT_EQ(test.lastCalls, std::vector<std::wstring>(calls.end() - test.lastCalls.size(), calls.end()));
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    if (!test.dataHidden) {
        ExpectDataKept(*stick, userFiles, L"DATA");
        return;
    }
    // Behind the EFI partition, unlabelled anew, every file as it was.
    const SimulatedPartition* front = usbrun::PartitionInSlot(*stick, 0);
    const SimulatedPartition* behind = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_TRUE(front && behind);
    EXPECT_EQ(L"EFI", front->label);
    EXPECT_EQ(L"DATA", behind->label);
    EXPECT_TRUE(userFiles == FilesBelow(m_root.Path() + L"\\usb")) << "the user's files changed";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, UsbUpgradeFailureTest,
    ::testing::Values(
        FailureCase{"the ud area cannot be made again", L"usb-ud-stick", L"fbinst.exe:--extended:1",
                    {kDataFirst, L"fbinst.exe|1|(hd1) format --fat32 --align --primary 8m --extended 30m"}},
        FailureCase{"the grub4dos files cannot be released", L"usb-fast-stick", L"fbinst.exe:output:1",
                    {kFormatE, L"fbinst.exe|1|…", kDataFirst}},
        FailureCase{"the efi partition cannot be formatted", L"usb-ud-stick", L"format.exe:*:1",
                    {kShowEfi, L"format.exe|1|E: /fs:FAT32 /v:EFI  /q /x /y", kDataFirst}},
        FailureCase{"the efi partition cannot be shown", L"usb-ud-stick", L"bootice.exe:/firstpart=1:1",
                    {L"bootice.exe|1|/device=1 /partitions /firstpart=1 /quiet"}},
        FailureCase{"the ud pack cannot be loaded", L"usb-ud-stick", L"fbinst.exe:load:1",
                    {L"fbinst.exe|0|(hd1) format --fat32 --align --primary 8m --extended 30m", L"fbinst.exe|1|(hd1) load …"}},
        FailureCase{"the menu cannot be written", L"usb-ud-stick", L"fbinst.exe:BOOT/GRUB/MENU.LST:1",
                    {L"fbinst.exe|0|(hd1) load …", L"fbinst.exe|1|(hd1) add BOOT/GRUB/MENU.LST …"}},
        FailureCase{"the boot code cannot be written", L"usb-fast-stick", L"bootice.exe:/mbr:1",
                    {kDataFirst, L"bootice.exe|1|/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet"}},
        // Tried twice: once in its step, once more to show the user's partition after all.
        FailureCase{"the data partition cannot be put back", L"usb-fast-stick", L"bootice.exe:/firstpart=0:*",
                    {L"fbinst.exe|0|…", L"bootice.exe|1|/device=1 /partitions /firstpart=0 /quiet",
                     L"bootice.exe|1|/device=1 /partitions /firstpart=0 /quiet"},
                    true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return CaseName(info.param.name); });

// A stick that an upgrade left with its EFI partition in front of the hidden data partition is
// upgraded again, as the box advises: the data partition comes back in front first (bootice, then
// the stick seen afresh), then the upgrade runs as on any stick, and the user's files are under the
// stick's letter, byte for byte.
enum HalfDoneBy {
    kPutBackFailed,     // bootice could not put the data partition back, twice
    kClosedAfterShow,   // the program closed while bootice showed the EFI partition
    kClosedInFormat,    // the program closed while the EFI partition was formatted: it is left empty
};

struct HalfDoneCase {
    const char* name;
    const wchar_t* sample;
    HalfDoneBy by;
    bool replugged;   // the stick plugged again before the next upgrade
};

class UsbHalfUpgradedTest : public UsbUpgradeTest, public ::testing::WithParamInterface<HalfDoneCase> {};

TEST_P(UsbHalfUpgradedTest, TheNextUpgradeBringsTheDataPartitionBackAndUpgradesTheStick)
{
    const HalfDoneCase& test = GetParam();
    const bool hasUdArea = std::wstring(test.sample) == L"usb-ud-stick";
    usbrun::MakingOptions options = Upgrade(test.sample);
    usbrun::MakingRun run;
    std::map<std::wstring, std::string> userFiles;
    ASSERT_TRUE(PrepareMadeSample(options, run, userFiles)) << run.why;
    if (test.by == kPutBackFailed) {
        options.env = {kPutBackFails};
        run = RunOn(run, options, kUpgradeTime);
        ASSERT_EQ("", run.why);
        EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgradeFailedDataHidden}), Boxes(run));
    } else {
        run = test.by == kClosedAfterShow
                  ? UpgradeClosedWhileHeld(run, test.sample, L"bootice.exe:/firstpart=1:1", kShowEfi)
                  : UpgradeClosedWhileHeld(run, test.sample, L"format.exe:*:1", kFormatE);
        ASSERT_EQ("", run.why);
        ASSERT_FALSE(run.boxes.empty());
        EXPECT_EQ(kUpgradeQuestion, run.boxes.front());
    }
    if (test.replugged)
        Replug(run);
    ExpectDataHidden(run, userFiles);
    LinkLetters(run.machine);

    run = RunOn(run, Upgrade(test.sample), kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(run));
    const std::vector<std::wstring> start =
        Joined(hasUdArea ? kUdQueryWithArea : kUdQueryWithoutArea, {kDataFirst, kReattach, kShowEfi, kFormatE});
    std::vector<std::wstring> calls = ToolNamesAndCommands(run.toolCalls);
    calls.resize(std::min(calls.size(), start.size()));
    EXPECT_EQ(start, calls);
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_NE(nullptr, efi);
    const std::map<std::wstring, std::string> files = FilesBelow(efi->folder);
    EXPECT_EQ(EfiNames(!hasUdArea), Names(files));
    ASSERT_EQ(1u, files.count(Lower(kMarkerName)));
    EXPECT_EQ(kUpgradeMarkerLine, files.at(Lower(kMarkerName)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UsbHalfUpgradedTest,
    ::testing::Values(HalfDoneCase{"stick with a ud area whose data partition was not put back", L"usb-ud-stick",
                                   kPutBackFailed, true},
                      HalfDoneCase{"stick with a ud area closed after its efi partition was shown", L"usb-ud-stick",
                                   kClosedAfterShow, false},
                      HalfDoneCase{"fast stick closed after its efi partition was shown", L"usb-fast-stick",
                                   kClosedAfterShow, true},
                      HalfDoneCase{"fast stick closed while its efi partition was formatted", L"usb-fast-stick",
                                   kClosedInFormat, true}),
    [](const ::testing::TestParamInfo<HalfDoneCase>& info) { return CaseName(info.param.name); });

// A fast stick whose data partition cannot be put back in front on the next try either: the box
// says so again and nothing else runs; the try after that, with bootice working, brings the
// files back.
TEST_F(UsbUpgradeTest, ADataPartitionThatStaysHiddenIsSaidSoUntilItComesBack)
{
    usbrun::MakingOptions failing = Upgrade(L"usb-fast-stick");
    failing.env = {kPutBackFails};
    usbrun::MakingRun run;
    std::map<std::wstring, std::string> userFiles;
    ASSERT_TRUE(PrepareMadeSample(failing, run, userFiles)) << run.why;
    run = RunOn(run, failing, kUpgradeTime);
    ASSERT_EQ("", run.why);
    Replug(run);
    run = RunOn(run, failing, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgradeFailedDataHidden}), Boxes(run));
    EXPECT_EQ(Joined(kUdQueryWithoutArea, {kDataFirstFailed}), ToolNamesAndCommands(run.toolCalls));
    ExpectDataHidden(run, userFiles);

    run = RunOn(run, Upgrade(L"usb-fast-stick"), kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(run));
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    EXPECT_EQ(L"grub4dos", stick->bootCode);
}

// The upgrade of a fast stick fails once its EFI partition is formatted (grub4dos's files cannot
// be released): the data partition is back in front, and the next upgrade, as the box advises,
// knows the EFI partition as its own and renews the stick.
TEST_F(UsbUpgradeTest, AFastStickWhoseUpgradeFailedAfterTheFormatIsUpgradedAtTheNextTry)
{
    usbrun::MakingOptions failing = Upgrade(L"usb-fast-stick");
    failing.env = {L"VARNIX_DISKTOOLS_FAIL=fbinst.exe:output:1"};
    usbrun::MakingRun run;
    std::map<std::wstring, std::string> userFiles;
    ASSERT_TRUE(PrepareMadeSample(failing, run, userFiles)) << run.why;
    run = RunOn(run, failing, kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgradeFailed}), Boxes(run));

    run = RunOn(run, Upgrade(L"usb-fast-stick"), kUpgradeTime);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(run));
    std::vector<std::wstring> calls = ToolNamesAndCommands(run.toolCalls);
    calls.resize(std::min<size_t>(calls.size(), kUdQueryWithoutArea.size() + 2));
    EXPECT_EQ(Joined(kUdQueryWithoutArea, {kShowEfi, kFormatE}), calls);
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    ASSERT_NE(nullptr, stick);
    ExpectDataKept(*stick, userFiles, m_oem.usbLabel);
    EXPECT_EQ(L"grub4dos", stick->bootCode);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_NE(nullptr, efi);
    EXPECT_EQ(EfiNames(true), Names(FilesBelow(efi->folder)));
}

}  // namespace
