// The fast mode of "制作启动U盘" in VarnixSim.exe on the sample machine with a 16 GB stick, its
// disk tools the stand-ins of the tools folder: no UD area, an EFI partition at the end that
// holds grub4dos's files released from the UD pack and every boot file, an NTFS data partition
// aligned to 1 MB, grub4dos boot code in the MBR; and where the mode stops.
#include <gtest/gtest.h>
#include "app/pack/ZipReader.h"
#include "tests/e2e/UsbMakingChecks.h"

using testtext::Utf8;
using namespace usbmakingtest;

namespace {

// A member of the UD pack that the tools folder holds ("grldr", "boot/grub/menu.lst").
std::string PackMember(const wchar_t* name)
{
    const std::string pack = SourceFile(L"standins\\udpack\\iwll.dat");
    ZipHandle* zip = ZipOpenFromMemory(pack.data(), static_cast<int>(pack.size()));
    if (!zip)
        return std::string();
    std::string bytes;
    ZipItemInfo summary = {};
    ZipGetItem(zip, kZipSummaryIndex, &summary);
    for (int index = 0; index < summary.index; ++index) {
        ZipItemInfo item = {};
        if (ZipGetItem(zip, index, &item) != kZipOk || _wcsicmp(item.name, name) != 0)
            continue;
        bytes.resize(item.uncompressedSize);
        if (item.uncompressedSize > 0)
            ZipUnzipItem(zip, index, &bytes[0], item.uncompressedSize);
    }
    ZipClose(zip);
    return bytes;
}

// The fast mode's calls when every tool succeeds, cut at the paths of the run.
const std::vector<std::wstring> kFastCalls = {
    L"fbinst.exe|0|(hd1) format --force --raw",
    L"GDisk.exe|0|2 /del /all /y",
    L"GDisk.exe|0|2 /cre /pri /sz:120 /for /q /v:EFI /END /y",
    L"fbinst.exe|0|…",   // the pack's "boot/*" onto the EFI partition
    L"fbinst.exe|0|…",   // its "grldr"
    L"GDisk.exe|0|2  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y",
    L"bootice.exe|0|/device=1 /partitions /firstpart=0 /quiet",
    L"bootice.exe|0|/device=1 /partitions /activate /quiet",
    L"bootice.exe|0|/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet",
    L"fbinst.exe|0|--usbrestart",
};

struct FastCase {
    const char* name;
    const wchar_t* mode;
    std::vector<std::wstring> env;
    std::vector<std::wstring> removedTools;
    std::vector<std::wstring> callsBefore;   // of a mode that failed before the fast mode ran
};

class UsbFastModeTest : public UsbMakingTest, public ::testing::WithParamInterface<FastCase> {};

TEST_P(UsbFastModeTest, TheEfiPartitionHoldsEverythingThatBootsAndTheDataPartitionTheRest)
{
    const FastCase& test = GetParam();
    usbrun::MakingOptions options;
    options.mode = test.mode;
    options.env = test.env;
    options.removedTools = test.removedTools;
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMade, run.boxes[1]);

    std::vector<std::wstring> expectedCalls = test.callsBefore;
    expectedCalls.insert(expectedCalls.end(), kFastCalls.begin(), kFastCalls.end());
    EXPECT_EQ(expectedCalls, ToolNamesAndCommands(run.toolCalls));
    // Both releases take the pack of the tools folder onto the EFI partition's letter.
    const size_t released = test.callsBefore.size() + 3;
    ASSERT_GT(run.toolCalls.size(), released + 1);
    for (const wchar_t* pattern : {L"\"boot/*\"", L"\"grldr\""}) {
        const std::wstring& call = run.toolCalls[pattern[1] == L'b' ? released : released + 1];
        EXPECT_NE(std::wstring::npos, call.find(L"\\tools\\iwll.dat\" output " + std::wstring(pattern) + L" \"E:/\""))
            << Utf8(call);
    }

    // No UD area; grub4dos's boot code; the data partition first, at 1 MB, active, labelled,
    // under the stick's letter; the EFI partition at the end.
    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    EXPECT_TRUE(stick->udFolder.empty());
    EXPECT_EQ(L"grub4dos", stick->bootCode);
    ASSERT_EQ(2u, stick->partitions.size());
    const SimulatedPartition* data = usbrun::PartitionInSlot(*stick, 0);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_TRUE(data && efi);
    EXPECT_EQ(L"NTFS", data->fileSystem);
    EXPECT_EQ(m_oem.usbLabel, data->label);
    EXPECT_EQ(L"E:", data->letter);
    EXPECT_TRUE(data->active);
    EXPECT_EQ(1ull << 20, data->offset);
    EXPECT_EQ(efi->offset, data->offset + data->length);
    EXPECT_EQ(L"FAT32", efi->fileSystem);
    EXPECT_EQ(L"EFI", efi->label);
    EXPECT_FALSE(efi->active);
    EXPECT_EQ(120ull << 20, efi->length);
    EXPECT_EQ(stick->sizeBytes / (1 << 20), (efi->offset + efi->length) / (1 << 20));

    // The data partition is the user's: nothing of the making lands there.
    EXPECT_TRUE(FilesBelow(data->folder).empty()) << Utf8(data->folder);

    // The EFI partition: the pack's files, the PE images of records 0 and 2 with their stores,
    // the boot files, the add-on pack and the marker.
    const std::map<std::wstring, std::string> files = FilesBelow(efi->folder);
    const std::wstring prefix = Lower(m_oem.prefix);
    std::vector<std::wstring> expectedNames = {
        L"grldr", L"boot\\grub\\menu.lst", L"boot\\grub\\fonts", L"boot\\imgs\\davuzor.img",
        L"boot\\" + prefix + L"7pe.wim", L"boot\\" + prefix + L"10pe.wim", L"boot\\" + prefix + L"pe.key",
        L"boot\\b7d", L"boot\\bhd", L"boot\\boot.sdi", L"boot\\bootm7r", L"boot\\bootmhr",
        L"boot\\fonts\\chs_boot.ttf", L"boot\\fonts\\wgl4_boot.ttf", L"boot\\zh-cn\\bootmgr.exe.mui",
        L"efi\\boot\\bootx64.efi", L"efi\\boot\\zh-cn\\bootx64.efi.mui", L"efi\\microsoft\\boot\\bcd",
        L"efi\\microsoft\\boot\\fonts\\chs_boot.ttf", L"efi\\microsoft\\boot\\fonts\\wgl4_boot.ttf",
        Lower(kMarkerName)};
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(expectedNames, Names(files));
    EXPECT_EQ(PackMember(L"grldr"), files.at(L"grldr"));
    // The menu the pack released stays: the boot files never overwrite.
    EXPECT_EQ(PackMember(L"boot/grub/menu.lst"), files.at(L"boot\\grub\\menu.lst"));
    EXPECT_EQ(BcdTemplate(L"7bcd"), files.at(L"boot\\b7d"));
    EXPECT_EQ(BcdTemplate(L"10BCD"), files.at(L"boot\\bhd"));
    EXPECT_EQ(BcdTemplate(L"10efibcd"), files.at(L"efi\\microsoft\\boot\\bcd"));
    EXPECT_EQ(BootFile(L"bootmgfw.efi"), files.at(L"efi\\boot\\bootx64.efi"));
    EXPECT_EQ(BootFile(L"bootm7r"), files.at(L"boot\\bootm7r"));
    EXPECT_EQ(BootFile(L"bootmgr.exe.mui"), files.at(L"boot\\zh-cn\\bootmgr.exe.mui"));
    EXPECT_EQ(kMarkerLine, files.at(Lower(kMarkerName)));
    EXPECT_EQ(scratch::ReadBytes(run.downloads + L"\\" + PeFile(L"10pe")), files.at(L"boot\\" + prefix + L"10pe.wim"));
    EXPECT_EQ(ServerMd5(L"7pe"), KeyFileMd5(efi->folder, L"7pe"));
    EXPECT_EQ(L"", KeyFileMd5(efi->folder, L"10pe"));
    // The boot folders are hidden from the user's tidying (Wine keeps no read-only mark on a folder).
    for (const wchar_t* folder : {L"\\boot", L"\\efi"}) {
        const DWORD attributes = ::GetFileAttributesW((efi->folder + folder).c_str());
        const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        EXPECT_EQ(hiddenSystem, attributes & hiddenSystem) << Utf8(folder);
    }
    // The add-on pack under its own lower-case name.
    EXPECT_EQ(1u, files.count(L"boot\\imgs\\davuzor.img"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UsbFastModeTest,
    ::testing::Values(
        FastCase{"fast mode", L"fast", {}, {}, {}},
        // The menu's copy is not checked: the stick is ready all the same.
        FastCase{"MENU LST missing from the tools folder", L"fast", {}, {L"MENU.LST"}, {}},
        // The compatible mode cannot clear the stick; the fast mode then can and makes it.
        FastCase{"smart mode after the compatible mode failed",
                 L"smart",
                 {L"VARNIX_DISKTOOLS_FAIL=GDisk.exe:/all:1,GDisk.exe:/all:2"},
                 {},
                 {L"fbinst.exe|0|(hd1) format --force --raw", L"GDisk.exe|1|2 /del /all /y",
                  L"GDisk.exe|1|2 /del /all /y"}}),
    [](const ::testing::TestParamInfo<FastCase>& info) { return CaseName(info.param.name); });

// Where the fast mode stops: the user hears that the making failed, nothing after the stop runs,
// and no PE file reaches the stick.
struct FastStopCase {
    const char* name;
    std::vector<std::wstring> env;
    std::vector<std::wstring> removedTools;
    std::vector<std::wstring> calls;
};

class UsbFastModeStopTest : public UsbMakingTest, public ::testing::WithParamInterface<FastStopCase> {};

TEST_P(UsbFastModeStopTest, TheMakingFailsBeforeAnyPeFileIsCopied)
{
    const FastStopCase& test = GetParam();
    usbrun::MakingOptions options;
    options.mode = L"fast";
    options.env = test.env;
    options.removedTools = test.removedTools;
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(kMakeQuestion, run.boxes[0]);
    EXPECT_EQ(kMakingFailed, run.boxes[1]);
    EXPECT_EQ(test.calls, ToolNamesAndCommands(run.toolCalls));
    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    EXPECT_TRUE(stick->bootCode.empty());
    for (const SimulatedPartition& partition : stick->partitions) {
        for (const auto& file : FilesBelow(partition.folder))
            EXPECT_EQ(std::wstring::npos, file.first.find(L".wim")) << Utf8(file.first);
    }
}

const std::vector<std::wstring> kUpToTheEfiPartition = {
    L"fbinst.exe|0|(hd1) format --force --raw",
    L"GDisk.exe|0|2 /del /all /y",
    L"GDisk.exe|0|2 /cre /pri /sz:120 /for /q /v:EFI /END /y",
};

std::vector<std::wstring> Then(std::vector<std::wstring> calls, const std::vector<std::wstring>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    StoppingPoints, UsbFastModeStopTest,
    ::testing::Values(
        // fbinst cannot open the UD pack (it is gone from the tools folder): nothing is released.
        FastStopCase{"UD pack missing", {}, {L"iwll.dat"}, Then(kUpToTheEfiPartition, {L"fbinst.exe|1|…"})},
        // The pack holds no grub4dos loader.
        FastStopCase{"grldr not released",
                     {L"VARNIX_DISKTOOLS_FAIL=fbinst.exe:grldr:1"},
                     {},
                     Then(kUpToTheEfiPartition, {L"fbinst.exe|0|…", L"fbinst.exe|1|…"})},
        // GDisk cannot clear the stick, at either attempt: no partition is made.
        FastStopCase{"delete-all fails twice",
                     {L"VARNIX_DISKTOOLS_FAIL=GDisk.exe:/all:*"},
                     {},
                     {L"fbinst.exe|0|(hd1) format --force --raw", L"GDisk.exe|1|2 /del /all /y",
                      L"GDisk.exe|1|2 /del /all /y"}}),
    [](const ::testing::TestParamInfo<FastStopCase>& info) { return CaseName(info.param.name); });

}  // namespace
