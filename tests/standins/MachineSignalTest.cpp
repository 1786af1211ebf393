// A program running on the simulated machine (here this test, through its own simulated storage,
// which watches VARNIX_MACHINE as VarnixSim.exe does) sees the layout a disk tool stand-in left as
// soon as the tool has ended: the tool makes its parent, or the command interpreter's parent,
// apply the rewritten description before it exits.
#include <gtest/gtest.h>
#include <string>
#include "disk/SimulatedStorage.h"
#include "disk/Storage.h"
#include "disk/UsbDiskManager.h"
#include "tests/standins/DiskToolsHarness.h"

namespace {
CSimulatedStorage* g_program = nullptr;

std::string Letters(int disk)
{
    CUsbDiskManager usb;
    usb.Refresh();
    std::string text;
    for (INT_PTR i = 0; i < usb.m_arrDriveLetters.GetSize(); ++i) {
        if (usb.m_arrDriveLetters[i].diskNumber == disk)
            text += CStringA(usb.m_arrDriveLetters[i].key + L"=" + usb.m_arrDriveLetters[i].driveLetter).GetString() + std::string(" ");
    }
    return text;
}

std::wstring VolumeText(const wchar_t* root)
{
    wchar_t label[64] = {}, fileSystem[64] = {};
    if (!g_program->GetVolumeInformation(root, label, 64, fileSystem, 64))
        return L"none";
    return std::wstring(fileSystem) + L" " + label;
}

TEST(MachineSignalTest, TheWatchingProgramSeesEachNewLayoutWhenTheToolHasEnded)
{
    disktools::SampleStick stick;
    std::wstring error;
    ASSERT_TRUE(stick.Prepare(L"usb-stick", error)) << std::string(error.begin(), error.end());
    // A storage of its own, as the program's: it loads VARNIX_MACHINE and watches it for the rest
    // of the process, so it is never destroyed.
    static CSimulatedStorage* program = new CSimulatedStorage();
    g_program = program;
    InstallStorage(program);
    ASSERT_EQ(2u, program->Machine().disks.size());
    ASSERT_EQ("1:1=E: ", Letters(1));

    EXPECT_EQ(0, stick.Run(L"GDisk.exe", L"2 /del /all /y").exitCode);
    // The stick keeps its drive, as Windows keeps an empty medium's, with no volume behind it.
    EXPECT_EQ("1:0=E: ", Letters(1));
    EXPECT_EQ(L"none", VolumeText(L"E:\\"));

    EXPECT_EQ(0, stick.Run(L"GDisk.exe", L"2 /cre /pri /sz:801 /for /q /v:EFI /END /y").exitCode);
    EXPECT_EQ("1:1=E: ", Letters(1));
    EXPECT_EQ(L"FAT32 EFI", VolumeText(L"E:\\"));
    // The stick kept its letter while it had no partition; it leads to the new partition's folder.
    ASSERT_TRUE(scratch::WriteUtf8File(L"E:\\marker.txt", L"on the EFI partition"));
    EXPECT_EQ(L"on the EFI partition", scratch::ReadUtf8File(stick.Disk(1).partitions[0].folder + L"\\marker.txt"));

    // Through the command interpreter, as the maker formats: the tool's grandparent is told.
    EXPECT_EQ(0, stick.RunCommandLine(L"Cmd.exe /C Format E: /fs:NTFS /v:DATA  /q /x /y").exitCode);
    EXPECT_EQ(L"NTFS DATA", VolumeText(L"E:\\"));

    EXPECT_EQ(0, stick.Run(L"fbinst.exe", L"--usbrestart").exitCode);
    EXPECT_EQ("1:1=E: ", Letters(1));
    program->UnlinkMachineLetters();
    InstallStorage(&SimulatedStorage());
}

}  // namespace
