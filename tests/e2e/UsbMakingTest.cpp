// "制作启动U盘" of VarnixSim.exe on a sample machine with a 16 GB stick, its disk tools the
// stand-ins of the tools folder, against the sample server: the stick each making mode leaves
// (layout, labels, UD area, the files of each partition, the key file, the marker's dated line)
// and what the user is told.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/e2e/UsbMakingChecks.h"
#include "tests/support/IsoListing.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

using testtext::Utf8;
using namespace usbmakingtest;

namespace {

// The compatible mode's stick for one set of PE environments in the download folder.
struct CompatibleCase {
    const char* name;
    const wchar_t* sample;
    std::vector<std::wstring> placedPe;      // besides 10pe, which every sample holds
    std::vector<std::wstring> removedTools;
    const wchar_t* efiPe;                    // the 64-bit PE that boots by EFI from the EFI partition
    const wchar_t* biosStore;                // its BIOS store (\boot\bhd)
    const wchar_t* efiStore;                 // its EFI store
    bool legacyLabel;
};

class UsbCompatibleTest : public UsbMakingTest, public ::testing::WithParamInterface<CompatibleCase> {};

TEST_P(UsbCompatibleTest, TheStickHoldsItsUdAreaDataAndEfiPartitionsAsMade)
{
    const CompatibleCase& test = GetParam();
    usbrun::MakingOptions options;
    options.sample = test.sample;
    options.mode = L"compatible";
    options.placedPe = test.placedPe;
    options.removedTools = test.removedTools;
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMade, run.boxes[1]);

    // The steps in their order, each tool once, every exit code 0.
    const std::wstring prefix = Lower(m_oem.prefix);
    std::wstring upperPrefix = m_oem.prefix;
    std::transform(upperPrefix.begin(), upperPrefix.end(), upperPrefix.begin(), ::towupper);
    const std::vector<std::wstring> expectedCalls = {
        L"fbinst.exe|0|(hd1) format --force --raw",
        L"GDisk.exe|0|2 /del /all /y",
        L"GDisk.exe|0|2 /cre /pri /sz:100 /for /q /v:EFI /END /y",
        L"GDisk.exe|0|2 /cre /pri /sz:80 /for /q /y",
        L"GDisk.exe|0|2  /cre /pri /for /NTFS /q /v:DATA /y",
        L"GDisk.exe|0|2 /del /p:1 /y",
        L"bootice.exe|0|/device=1 /partitions /firstpart=0 /quiet",
        L"bootice.exe|0|/device=1 /partitions /activate /quiet",
        L"PECMD.exe|0|PART -usb -up -super -swap:3 1#2",
        L"fbinst.exe|0|(hd1) format --fat32 --align --primary 8m --extended 60m",
        L"fbinst.exe|0|(hd1) load …",
        L"fbinst.exe|0|(hd1) add BOOT/GRUB/MENU.LST …",
        L"oscdimg.exe|0|-m -o -u2 -h -bootdata:2#p0,e,b…",
        L"fbinst.exe|0|(hd1) add BOOT/" + upperPrefix + L"HX64.ISO …",
        L"oscdimg.exe|0|-m -o -u2 -h -b…",
        L"fbinst.exe|0|(hd1) add BOOT/" + upperPrefix + L"7X86.ISO …",
        L"fbinst.exe|0|(hd1) add BOOT/IMGS/DAVUZOR.IMG …",
        L"fbinst.exe|0|--usbrestart",
    };
    EXPECT_EQ(expectedCalls, ToolNamesAndCommands(run.toolCalls));

    // The layout: UD area ahead, the NTFS data partition shown under the stick's letter, the
    // EFI partition at the end.
    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    EXPECT_FALSE(stick->udFolder.empty());
    EXPECT_EQ(8, stick->udPrimaryMB);
    EXPECT_EQ(60, stick->udExtendedMB);
    const SimulatedPartition* data = usbrun::PartitionInSlot(*stick, 0);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_TRUE(data && efi);
    EXPECT_EQ(L"NTFS", data->fileSystem);
    EXPECT_EQ(test.legacyLabel ? m_oem.usbShortLabel : m_oem.usbLabel, data->label);
    EXPECT_EQ(L"E:", data->letter);
    EXPECT_TRUE(data->active);
    EXPECT_EQ(L"FAT32", efi->fileSystem);
    EXPECT_EQ(L"EFI", efi->label);
    EXPECT_EQ(100ull << 20, efi->length);
    EXPECT_EQ(stick->sizeBytes / (1 << 20), (efi->offset + efi->length) / (1 << 20));

    // The data partition is the user's: nothing of the making lands there.
    EXPECT_TRUE(FilesBelow(data->folder).empty()) << Utf8(data->folder);

    // The EFI partition: the PE images, their stores and the boot files.
    const std::map<std::wstring, std::string> files = FilesBelow(efi->folder);
    const std::wstring pe0 = Lower(PeFile(L"7pe")), pe64 = Lower(PeFile(test.efiPe));
    const std::vector<std::wstring> expectedNames = [&] {
        std::vector<std::wstring> names = {
            L"boot\\" + pe0, L"boot\\" + pe64, L"boot\\" + prefix + L"pe.key", L"boot\\b7d", L"boot\\bhd",
            L"boot\\boot.sdi", L"boot\\bootm7r", L"boot\\bootmhr", L"boot\\fonts\\chs_boot.ttf",
            L"boot\\fonts\\wgl4_boot.ttf", L"boot\\zh-cn\\bootmgr.exe.mui", L"efi\\boot\\bootx64.efi",
            L"efi\\boot\\zh-cn\\bootx64.efi.mui", L"efi\\microsoft\\boot\\bcd", L"efi\\microsoft\\boot\\fonts\\chs_boot.ttf",
            L"efi\\microsoft\\boot\\fonts\\wgl4_boot.ttf", Lower(kMarkerName)};
        std::sort(names.begin(), names.end());
        return names;
    }();
    EXPECT_EQ(expectedNames, Names(files));
    EXPECT_EQ(BcdTemplate(L"7bcd"), files.at(L"boot\\b7d"));
    EXPECT_EQ(BcdTemplate(test.biosStore), files.at(L"boot\\bhd"));
    EXPECT_EQ(BcdTemplate(test.efiStore), files.at(L"efi\\microsoft\\boot\\bcd"));
    EXPECT_EQ(BootFile(L"bootmgfw.efi"), files.at(L"efi\\boot\\bootx64.efi"));
    EXPECT_EQ(BootFile(L"bootmhr"), files.at(L"boot\\bootmhr"));
    EXPECT_EQ(kMarkerLine, files.at(Lower(kMarkerName)));
    EXPECT_EQ(scratch::ReadBytes(run.downloads + L"\\" + PeFile(test.efiPe)), files.at(L"boot\\" + pe64));

    // The key file vouches for record 0's image only, by the server's own MD5 of it.
    EXPECT_EQ(ServerMd5(L"7pe"), KeyFileMd5(efi->folder, L"7pe"));
    EXPECT_EQ(L"", KeyFileMd5(efi->folder, test.efiPe));

    // The UD area: the pack, the menu, both PE ISOs and the add-on pack.
    const std::map<std::wstring, std::string> area = FilesBelow(stick->udFolder);
    const std::wstring hx64 = L"boot\\" + prefix + L"hx64.iso", x86 = L"boot\\" + prefix + L"7x86.iso";
    std::vector<std::wstring> areaNames = {L"grldr", L"boot\\grub\\menu.lst", L"boot\\grub\\fonts", hx64, x86,
                                           L"boot\\imgs\\davuzor.img"};
    std::sort(areaNames.begin(), areaNames.end());
    EXPECT_EQ(areaNames, Names(area));
    EXPECT_EQ(BootFile(L"MENUUD3.LST"), area.at(L"boot\\grub\\menu.lst"));

    // The ISOs as 7-Zip reads them: the 64-bit PE of record 2 with both boot entries, the
    // 32-bit one of record 0 with the BIOS entry alone. Both are gone from the download folder.
    struct IsoExpectation {
        std::wstring name;
        const wchar_t* pe;
        const wchar_t* store;
        const wchar_t* efiStore;   // null: no EFI part
    };
    for (const IsoExpectation& iso : {IsoExpectation{hx64, L"10pe", L"10BCD", L"10efibcd"},
                                      IsoExpectation{x86, L"7pe", L"7bcd", nullptr}}) {
        SCOPED_TRACE(Utf8(iso.name));
        const std::wstring path = stick->udFolder + L"\\" + iso.name;
        std::vector<isolisting::IsoItem> items;
        std::wstring error;
        ASSERT_TRUE(isolisting::ListIso(path, items, error)) << Utf8(error);
        std::vector<std::wstring> listed;
        for (const isolisting::IsoItem& item : items) {
            if (!item.isFolder)
                listed.push_back(Lower(item.path));
        }
        std::sort(listed.begin(), listed.end());
        std::vector<std::wstring> expected = {
            L"boot\\" + Lower(PeFile(iso.pe)), L"boot\\" + prefix + L"pe.key", L"boot\\boot.sdi", L"boot\\bcd",
            L"bootmgr", L"boot\\fonts\\wgl4_boot.ttf", L"boot\\fonts\\chs_boot.ttf", L"boot\\zh-cn\\bootmgr.exe.mui"};
        if (iso.efiStore) {
            for (const wchar_t* name : {L"efi\\microsoft\\boot\\bcd", L"efi\\microsoft\\boot\\fonts\\wgl4_boot.ttf",
                                        L"efi\\microsoft\\boot\\fonts\\chs_boot.ttf", L"efi\\boot\\bootx64.efi",
                                        L"efi\\boot\\zh-cn\\bootx64.efi.mui", L"[boot]\\1-boot-noemul.img",
                                        L"[boot]\\2-boot-noemul.img"})
                expected.push_back(name);
        } else {
            expected.push_back(L"[boot]\\boot-noemul.img");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listed);
        std::string bytes;
        ASSERT_TRUE(isolisting::ReadIsoItem(path, L"Boot\\BCD", bytes, error)) << Utf8(error);
        EXPECT_EQ(BcdTemplate(iso.store), bytes);
        if (iso.efiStore) {
            ASSERT_TRUE(isolisting::ReadIsoItem(path, L"EFI\\Microsoft\\Boot\\BCD", bytes, error)) << Utf8(error);
            EXPECT_EQ(BcdTemplate(iso.efiStore), bytes);
        }
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
                  ::GetFileAttributesW((run.downloads + L"\\" + m_oem.prefix + iso.name.substr(5 + prefix.size())).c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    RecordsAndWindows, UsbCompatibleTest,
    ::testing::Values(
        // Only records 0 and 2: record 2 boots by EFI with the Windows 10 stores.
        CompatibleCase{"records 0 and 2", L"usb-stick", {}, {}, L"10pe", L"10BCD", L"10efibcd", false},
        // Records 1 and 2 (and 0): record 1 wins, record 2 is not copied.
        CompatibleCase{"records 0, 1 and 2", L"usb-stick", {L"8pe"}, {}, L"8pe", L"8BCD", L"8efibcd", false},
        // Every record, and no "832bcd" in the tools folder: the stick does not need it.
        CompatibleCase{"every record, 832bcd missing", L"usb-stick", {L"8pe", L"832pe"}, {L"832bcd"}, L"8pe", L"8BCD",
                       L"8efibcd", false},
        // On Windows XP the data partition takes the short label.
        CompatibleCase{"legacy Windows", L"usb-xp-stick", {}, {}, L"10pe", L"10BCD", L"10efibcd", true}),
    [](const ::testing::TestParamInfo<CompatibleCase>& info) { return CaseName(info.param.name); });


// The ISO mode's calls up to the writer, cut at the paths of the run.
std::vector<std::wstring> IsoPreparationCalls(const wchar_t* deleteExit = L"0")
{
    return {L"fbinst.exe|0|(hd1) format --force --raw", std::wstring(L"GDisk.exe|") + deleteExit + L"|2 /del /all /y",
            L"fbinst.exe|0|…", L"fbinst.exe|0|…", L"oscdimg.exe|0|-m -o -u2 -h -bootdata:2#p0,e,b…"};
}

std::vector<std::wstring> Concatenated(std::vector<std::wstring> first, const std::vector<std::wstring>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// How the writer was driven and what the stick holds after an ISO mode that wrote it.
void ExpectIsoStick(const usbrun::MakingRun& run, const machineharness::OemValues& oem, const SimulatedDisk& stick)
{
    ASSERT_EQ(1u, stick.partitions.size());
    const SimulatedPartition& volume = stick.partitions[0];
    EXPECT_EQ(L"FAT32", volume.fileSystem);
    EXPECT_EQ(L"E:", volume.letter);
    EXPECT_EQ(oem.usbShortLabel, volume.label);   // the image's label
    EXPECT_TRUE(stick.udFolder.empty());

    // Every path of oscdimg's command quoted: the label, both boot images, the tree and the image.
    const auto oscdimg = std::find_if(run.toolCalls.begin(), run.toolCalls.end(),
                                      [](const std::wstring& call) { return call.compare(0, 11, L"oscdimg.exe") == 0; });
    ASSERT_NE(run.toolCalls.end(), oscdimg);
    EXPECT_EQ(10, std::count(oscdimg->begin(), oscdimg->end(), L'"')) << Utf8(*oscdimg);
    EXPECT_NE(std::wstring::npos, oscdimg->find(L" -l\"" + oem.usbShortLabel + L"\" ")) << Utf8(*oscdimg);

    // The stick holds the image's tree, as 7-Zip reads the image.
    const std::wstring image = run.downloads + L"\\" + oem.prefix + L".iso";
    std::vector<isolisting::IsoItem> items;
    std::wstring error;
    ASSERT_TRUE(isolisting::ListIso(image, items, error)) << Utf8(error);
    const std::map<std::wstring, std::string> files = FilesBelow(volume.folder);
    std::vector<std::wstring> listed;
    for (const isolisting::IsoItem& item : items) {
        if (item.isFolder || item.path.compare(0, 6, L"[BOOT]") == 0)
            continue;
        listed.push_back(Lower(item.path));
        std::string bytes;
        ASSERT_TRUE(isolisting::ReadIsoItem(image, item.path, bytes, error)) << Utf8(error);
        const auto onStick = files.find(Lower(item.path));
        ASSERT_NE(files.end(), onStick) << Utf8(item.path);
        EXPECT_EQ(bytes, onStick->second) << Utf8(item.path);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, Names(files));
    const std::wstring prefix = Lower(oem.prefix);
    for (const std::wstring& name : std::vector<std::wstring>{
             L"bootmgr", L"boot\\boot.sdi", L"boot\\grub\\menu.lst", L"boot\\b7d", L"boot\\bootm7r", L"boot\\bhd",
          L"boot\\bootmhr", L"boot\\" + prefix + L"7pe.wim", L"boot\\" + prefix + L"10pe.wim",
          L"boot\\" + prefix + L"pe.key", L"boot\\imgs\\davuzor.img", L"efi\\boot\\bootx64.efi",
          L"efi\\microsoft\\boot\\bcd", Lower(kMarkerName)})
        EXPECT_EQ(1u, files.count(name)) << Utf8(name);
    EXPECT_EQ(BootFile(L"MENU.LST"), files.at(L"boot\\grub\\menu.lst"));
    EXPECT_EQ(BcdTemplate(L"10efibcd"), files.at(L"efi\\microsoft\\boot\\bcd"));
    EXPECT_EQ(kMarkerLine, files.at(Lower(kMarkerName)));
    // Both boot entries: the BIOS loader and the EFI image.
    EXPECT_EQ(2, std::count_if(items.begin(), items.end(), [](const isolisting::IsoItem& item) {
                  return item.path.compare(0, 6, L"[BOOT]") == 0;
              }));
}

struct IsoCase {
    const char* name;
    std::vector<std::wstring> env;
    std::vector<std::wstring> writerEvents;   // between the image and the writer's own line
};

class UsbIsoTest : public UsbMakingTest, public ::testing::WithParamInterface<IsoCase> {};

TEST_P(UsbIsoTest, TheWriterCopiesTheBuiltImageOntoTheStick)
{
    usbrun::MakingOptions options;
    options.mode = L"iso";
    options.env = GetParam().env;
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    // The radio the run pressed shows the mode, and the making was seen at work before its box.
    EXPECT_EQ(L"iso", run.modeShown);
    EXPECT_FALSE(run.firstStatus.empty());
    EXPECT_NE(L"恭喜,启动U盘制作成功", run.firstStatus);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMade, run.boxes[1]);
    std::vector<std::wstring> writer = GetParam().writerEvents;
    writer.push_back(L"UltraISO.exe|0|-silent -infile …");
    writer.push_back(L"fbinst.exe|0|--usbrestart");
    EXPECT_EQ(Concatenated(IsoPreparationCalls(), writer), ToolNamesAndCommands(run.toolCalls));
    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    ExpectIsoStick(run, m_oem, *stick);
}

const std::vector<std::wstring> kWritten = {
    L"UltraISO.exe|event|option2 4", L"UltraISO.exe|event|option0 0", L"UltraISO.exe|event|write pressed",
    L"UltraISO.exe|event|question confirmed", L"UltraISO.exe|event|written 100.00%", L"UltraISO.exe|event|closed"};

INSTANTIATE_TEST_SUITE_P(
    Selections, UsbIsoTest,
    ::testing::Values(
        // The writer shows the stick already: its choice is left as it is.
        IsoCase{"stick shown", {}, kWritten},
        // The writer shows no disk: the stick is chosen and the window told so.
        IsoCase{"stick chosen",
                {L"VARNIX_ULTRAISO_SELECT=Q"},
                Concatenated({L"UltraISO.exe|event|disk (E:, 16 GB)SimUSB Flash Disk 16G"}, kWritten)}),
    [](const ::testing::TestParamInfo<IsoCase>& info) { return CaseName(info.param.name); });

// The writer fails in each of its ways: the making fails, and nothing after the write runs.
struct IsoFailureCase {
    const char* name;
    std::wstring env;
    std::vector<std::wstring> writerLines;
};

class UsbIsoFailureTest : public UsbMakingTest, public ::testing::WithParamInterface<IsoFailureCase> {};

TEST_P(UsbIsoFailureTest, TheMakingFailsAndTheUserIsToldSo)
{
    usbrun::MakingOptions options;
    options.mode = L"iso";
    options.env = {GetParam().env};
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMakingFailed, run.boxes[1]);
    EXPECT_EQ(Concatenated(IsoPreparationCalls(), GetParam().writerLines), ToolNamesAndCommands(run.toolCalls));
}

INSTANTIATE_TEST_SUITE_P(
    WriterFailures, UsbIsoFailureTest,
    ::testing::Values(
        IsoFailureCase{"stops short",
                       L"VARNIX_ULTRAISO_STOP_AT=40",
                       {L"UltraISO.exe|event|option2 4", L"UltraISO.exe|event|option0 0",
                        L"UltraISO.exe|event|write pressed", L"UltraISO.exe|event|question confirmed",
                        L"UltraISO.exe|event|stopped 40.00%", L"UltraISO.exe|event|closed",
                        L"UltraISO.exe|1|-silent -infile …"}},
        IsoFailureCase{"asks in another layout",
                       L"VARNIX_ULTRAISO_QUESTION=other",
                       {L"UltraISO.exe|event|option2 4", L"UltraISO.exe|event|option0 0",
                        L"UltraISO.exe|event|write pressed", L"UltraISO.exe|event|question dismissed",
                        L"UltraISO.exe|event|closed", L"UltraISO.exe|0|-silent -infile …"}},
        IsoFailureCase{"opens no write window",
                       L"VARNIX_ULTRAISO_NO_WINDOW=1",
                       {L"UltraISO.exe|event|no write window", L"UltraISO.exe|0|-silent -infile …"}}),
    [](const ::testing::TestParamInfo<IsoFailureCase>& info) { return CaseName(info.param.name); });

// GDisk's delete-all fails for the compatible and then for the fast mode, twice each.
const wchar_t kPartitionModesFail[] =
    L"VARNIX_DISKTOOLS_FAIL=GDisk.exe:/all:1,GDisk.exe:/all:2,GDisk.exe:/all:3,GDisk.exe:/all:4";

// The smart mode: the compatible mode fails at its delete-all (twice), so does the fast mode,
// and the ISO mode makes the stick.
TEST_F(UsbMakingTest, TheSmartModeFallsThroughToTheIsoModeWhenThePartitionModesFail)
{
    usbrun::MakingOptions options;
    options.mode = L"smart";
    options.env = {kPartitionModesFail};
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMade, run.boxes[1]);
    // The compatible and the fast mode start alike.
    const std::vector<std::wstring> partitionMode = {L"fbinst.exe|0|(hd1) format --force --raw",
                                                     L"GDisk.exe|1|2 /del /all /y", L"GDisk.exe|1|2 /del /all /y"};
    std::vector<std::wstring> writer = kWritten;
    writer.push_back(L"UltraISO.exe|0|-silent -infile …");
    writer.push_back(L"fbinst.exe|0|--usbrestart");
    EXPECT_EQ(Concatenated(Concatenated(Concatenated(partitionMode, partitionMode), IsoPreparationCalls()), writer),
              ToolNamesAndCommands(run.toolCalls));
    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    ExpectIsoStick(run, m_oem, *stick);
}


// Every mode of the smart mode fails: the user hears once that the making failed.
TEST_F(UsbMakingTest, TheSmartModeFailsAsAMakingWhenEveryModeFails)
{
    usbrun::MakingOptions options;
    options.mode = L"smart";
    options.env = {kPartitionModesFail, L"VARNIX_ULTRAISO_NO_WINDOW=1"};
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMakingFailed, run.boxes[1]);
    EXPECT_EQ(std::wstring::npos, ToolNamesAndCommands(run.toolCalls).back().find(L"--usbrestart"));
}

}  // namespace
