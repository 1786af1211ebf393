// "制作启动U盘" of VarnixSim.exe on the sample machine with a 16 GB stick while one disk tool step
// fails (the stand-ins told so): a step that lays out the stick or what boots from it ends the
// mode, the user hears that the making failed, nothing runs after the failed step, and the stick
// never gets the label of a finished one.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/UsbMakingChecks.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/Utf8Text.h"

using namespace usbmakingtest;
using testtext::Utf8;

namespace {

struct ToolFailureCase {
    const char* name;
    const wchar_t* mode;
    const wchar_t* failure;                  // VARNIX_DISKTOOLS_FAIL, or null
    std::vector<std::wstring> removedTools;
    // The journal's last line, cut at its first quoted path; <PREFIX> stands for the OEM prefix.
    std::wstring failedCall;
    std::vector<std::wstring> labels;        // the stick's partitions afterwards, by MBR slot
};

class UsbToolFailureTest : public UsbMakingTest, public ::testing::WithParamInterface<ToolFailureCase> {};

TEST_P(UsbToolFailureTest, TheMakingFailsAtTheStepAndGoesNoFurther)
{
    const ToolFailureCase& test = GetParam();
    usbrun::MakingOptions options;
    options.mode = test.mode;
    if (test.failure)
        options.env = {std::wstring(L"VARNIX_DISKTOOLS_FAIL=") + test.failure};
    options.removedTools = test.removedTools;
    const usbrun::MakingRun run = Run(options);
    ASSERT_EQ("", run.why);
    EXPECT_EQ((std::vector<NotedBox>{kMakeQuestion, kMakingFailed}),
              std::vector<NotedBox>(run.boxes.begin(), run.boxes.begin() + std::min<size_t>(2, run.boxes.size())));
    const std::vector<std::wstring> calls = ToolNamesAndCommands(run.toolCalls);
    ASSERT_FALSE(calls.empty());
    std::wstring failedCall = test.failedCall;
    const size_t prefixAt = failedCall.find(L"<PREFIX>");
    if (prefixAt != std::wstring::npos) {
        std::wstring prefix = m_oem.prefix;
        for (wchar_t& c : prefix)
            c = static_cast<wchar_t>(::towupper(c));
        failedCall.replace(prefixAt, 8, prefix);
    }
    EXPECT_EQ(Utf8(failedCall), Utf8(calls.back()));

    const SimulatedDisk* stick = Stick(run);
    ASSERT_NE(nullptr, stick);
    std::vector<std::wstring> labels;
    for (int slot = 0; slot < 4; ++slot) {
        if (const SimulatedPartition* partition = usbrun::PartitionInSlot(*stick, slot))
            labels.push_back(partition->label);
    }
    EXPECT_EQ(test.labels, labels);
    // Only a finished stick boots by grub4dos's boot code.
    EXPECT_TRUE(stick->bootCode.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UsbToolFailureTest,
    ::testing::Values(
        // The compatible mode.
        ToolFailureCase{"compatible UD room", L"compatible", L"GDisk.exe:/cre:2", {},
                        L"GDisk.exe|1|2 /cre /pri /sz:80 /for /q /y", {L"EFI"}},
        ToolFailureCase{"compatible data partition", L"compatible", L"GDisk.exe:/NTFS:1", {},
                        L"GDisk.exe|1|2  /cre /pri /for /NTFS /q /v:DATA /y", {L"EFI", L""}},
        ToolFailureCase{"compatible reserved partition delete", L"compatible", L"GDisk.exe:/p:1:1", {},
                        L"GDisk.exe|1|2 /del /p:1 /y", {L"EFI", L"", L"DATA"}},
        ToolFailureCase{"compatible bootice arrangement", L"compatible", L"bootice.exe:/firstpart=0:1", {},
                        L"bootice.exe|1|/device=1 /partitions /firstpart=0 /quiet", {L"EFI", L"DATA"}},
        ToolFailureCase{"compatible activation", L"compatible", L"bootice.exe:/activate:1", {},
                        L"bootice.exe|1|/device=1 /partitions /activate /quiet", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible PECMD", L"compatible", L"PECMD.exe:*:1", {},
                        L"PECMD.exe|1|PART -usb -up -super -swap:3 1#2", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible UD rebuild", L"compatible", L"fbinst.exe:--extended:1", {},
                        L"fbinst.exe|1|(hd1) format --fat32 --align --primary 8m --extended 60m", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible UD pack load", L"compatible", L"fbinst.exe:load:1", {},
                        L"fbinst.exe|1|(hd1) load …", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible UD pack missing", L"compatible", nullptr, {L"iwll.dat"},
                        L"fbinst.exe|1|(hd1) load …", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible menu write", L"compatible", L"fbinst.exe:BOOT/GRUB/MENU.LST:1", {},
                        L"fbinst.exe|1|(hd1) add BOOT/GRUB/MENU.LST …", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible PE ISO write", L"compatible", L"fbinst.exe:add:2", {},
                        L"fbinst.exe|1|(hd1) add BOOT/<PREFIX>HX64.ISO …", {L"DATA", L"EFI"}},
        ToolFailureCase{"compatible add-on pack write", L"compatible", L"fbinst.exe:BOOT/IMGS/DAVUZOR.IMG:1", {},
                        L"fbinst.exe|1|(hd1) add BOOT/IMGS/DAVUZOR.IMG …", {L"DATA", L"EFI"}},
        // The fast mode.
        ToolFailureCase{"fast data partition", L"fast", L"GDisk.exe:/align:1MB:1", {},
                        L"GDisk.exe|1|2  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y", {L"EFI"}},
        ToolFailureCase{"fast bootice arrangement", L"fast", L"bootice.exe:/firstpart=0:1", {},
                        L"bootice.exe|1|/device=1 /partitions /firstpart=0 /quiet", {L"EFI", L"DATA"}},
        ToolFailureCase{"fast activation", L"fast", L"bootice.exe:/activate:1", {},
                        L"bootice.exe|1|/device=1 /partitions /activate /quiet", {L"DATA", L"EFI"}},
        ToolFailureCase{"fast boot code", L"fast", L"bootice.exe:/mbr:1", {},
                        L"bootice.exe|1|/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet",
                        {L"DATA", L"EFI"}},
        // The ISO mode: without its image the writer is never started.
        ToolFailureCase{"iso image not built", L"iso", L"oscdimg.exe:*:1", {},
                        L"oscdimg.exe|1|-m -o -u2 -h -bootdata:2#p0,e,b…", {}}),
    [](const ::testing::TestParamInfo<ToolFailureCase>& info) { return CaseName(info.param.name); });

}  // namespace
