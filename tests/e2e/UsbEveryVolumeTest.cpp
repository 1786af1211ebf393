// "制作启动U盘" and "无损升级" of VarnixSim.exe on disks that show a letter for each of their
// partitions: a stick on Windows 10 1703 or later, and a USB hard disk with "支持移动硬盘" ticked.
// With more than one letter the modes take the data partition by its number (3 after the
// compatible mode's steps, 2 after the fast mode's), label it, and the upgrade fills the EFI
// partition under its own letter while the user's files on the data partition stay as they were.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "tests/e2e/UsbMakingChecks.h"

using namespace usbmakingtest;
using testtext::Utf8;

namespace {


struct EveryVolumeCase {
    const char* name;
    const wchar_t* sample;
    bool usbHardDisk;         // ticked first; the upgrade refuses it
    const wchar_t* mode;
    const wchar_t* dataLetter;
    const wchar_t* efiLetter;
};

// The boxes of a run up to the question that closing the program asks.
std::vector<NotedBox> Boxes(const usbrun::MakingRun& run)
{
    std::vector<NotedBox> boxes = run.boxes;
    if (!boxes.empty() && boxes.back().text == L"程序正在运行中,确定要退出程序吗?")
        boxes.pop_back();
    return boxes;
}

class UsbEveryVolumeTest : public UsbMakingTest, public ::testing::WithParamInterface<EveryVolumeCase> {
protected:
    usbrun::MakingOptions Options(bool upgrade) const
    {
        usbrun::MakingOptions options;
        options.sample = GetParam().sample;
        options.mode = GetParam().mode;
        options.showUsbHdd = GetParam().usbHardDisk;
        options.upgrade = upgrade;
        return options;
    }
    usbrun::MakingRun RunOn(usbrun::MakingRun run, usbrun::MakingOptions options, const wchar_t* time)
    {
        options.env.push_back(time);
        usbrun::RunMaking(m_root.Path(), options, m_server, run);
        return run;
    }
};

TEST_P(UsbEveryVolumeTest, TheDataPartitionIsFoundByItsNumberLabelledAndKeptByTheUpgrade)
{
    const EveryVolumeCase& test = GetParam();
    usbrun::MakingRun made;
    ASSERT_TRUE(usbrun::PrepareMaking(m_root.Path(), Options(false), made)) << made.why;
    made = RunOn(made, Options(false), kPinnedTime);
    ASSERT_EQ("", made.why);
    ASSERT_EQ((std::vector<NotedBox>{kMakeQuestion, kMade}), Boxes(made));

    // Both partitions under letters of their own; the data partition first, labelled.
    const SimulatedDisk* stick = usbrun::DiskNumbered(made.machine, 1);
    ASSERT_NE(nullptr, stick);
    ASSERT_EQ(2u, stick->partitions.size());
    const SimulatedPartition* data = usbrun::PartitionInSlot(*stick, 0);
    const SimulatedPartition* efi = usbrun::PartitionInSlot(*stick, 1);
    ASSERT_TRUE(data && efi);
    EXPECT_EQ(L"NTFS", data->fileSystem);
    EXPECT_EQ(m_oem.usbLabel, data->label);
    EXPECT_EQ(test.dataLetter, data->letter);
    EXPECT_TRUE(data->active);
    EXPECT_EQ(L"FAT32", efi->fileSystem);
    EXPECT_EQ(L"EFI", efi->label);
    EXPECT_EQ(test.efiLetter, efi->letter);
    EXPECT_TRUE(FilesBelow(data->folder).empty()) << "nothing of the making on the data partition";
    EXPECT_EQ(kMarkerLine, FilesBelow(efi->folder)[Lower(kMarkerName)]);

    // The user's files on the data partition, then the upgrade.
    ::CreateDirectoryW((data->folder + L"\\照片").c_str(), nullptr);
    scratch::WriteBytes(data->folder + L"\\工作报告.docx", "a report the user keeps on the stick");
    scratch::WriteBytes(data->folder + L"\\照片\\2021.jpg", std::string(200000, '\x5a'));
    const std::map<std::wstring, std::string> userFiles = FilesBelow(data->folder);
    const std::wstring dataFolder = data->folder, efiFolder = efi->folder;
    const usbrun::MakingRun upgraded = RunOn(made, Options(true), kUpgradeTime);
    ASSERT_EQ("", upgraded.why);
    const std::vector<std::wstring> calls = ToolNamesAndCommands(upgraded.toolCalls);
    if (test.usbHardDisk) {
        // A USB hard disk is not upgraded: nothing runs.
        EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kNotUpgradable}), Boxes(upgraded));
        EXPECT_TRUE(calls.empty()) << Utf8(calls.front());
    } else {
        EXPECT_EQ((std::vector<NotedBox>{kUpgradeQuestion, kUpgraded}), Boxes(upgraded));
        // The EFI partition is formatted under its own letter; bootice need not show it.
        const std::wstring format = L"format.exe|0|" + std::wstring(test.efiLetter) + L" /fs:FAT32 /v:EFI  /q /x /y";
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), format));
        EXPECT_EQ(0, std::count_if(calls.begin(), calls.end(), [](const std::wstring& call) {
                      return call.find(L"/firstpart=") != std::wstring::npos;
                  }));
        EXPECT_EQ(kUpgradeMarkerLine, FilesBelow(efiFolder)[Lower(kMarkerName)]);
    }
    const SimulatedDisk* after = usbrun::DiskNumbered(upgraded.machine, 1);
    ASSERT_NE(nullptr, after);
    const SimulatedPartition* dataAfter = usbrun::PartitionInSlot(*after, 0);
    ASSERT_NE(nullptr, dataAfter);
    EXPECT_EQ(dataFolder, dataAfter->folder);
    EXPECT_EQ(m_oem.usbLabel, dataAfter->label);
    EXPECT_EQ(test.dataLetter, dataAfter->letter);
    EXPECT_EQ(Names(userFiles), Names(FilesBelow(dataFolder)));
    EXPECT_TRUE(userFiles == FilesBelow(dataFolder)) << "the user's files changed";
}

INSTANTIATE_TEST_SUITE_P(
    Disks, UsbEveryVolumeTest,
    ::testing::Values(
        // The stick's letter goes to the EFI partition made first; the data partition takes the
        // next free letter after the reserved partition's.
        EveryVolumeCase{"compatible mode on a stick showing every partition", L"usb-stick-all-volumes", false,
                        L"compatible", L"F:", L"E:"},
        EveryVolumeCase{"fast mode on a stick showing every partition", L"usb-stick-all-volumes", false, L"fast", L"D:",
                        L"E:"},
        EveryVolumeCase{"compatible mode on a ticked USB hard disk", L"usb-hdd", true, L"compatible", L"F:", L"D:"},
        EveryVolumeCase{"fast mode on a ticked USB hard disk", L"usb-hdd", true, L"fast", L"E:", L"D:"}),
    [](const ::testing::TestParamInfo<EveryVolumeCase>& info) { return CaseName(info.param.name); });

}  // namespace
