// What scripts/run usb prints of a making: the run's own closing told apart from the program's
// boxes, the stick's free space in whole megabytes, and the folders of the stick alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "disk/SimulatedMachine.h"
#include "tests/e2e/UsbRunReport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

using testtext::Utf8;

namespace {

// A fixed disk and a stick made by a compatible making, whose files took a fraction of a megabyte;
// "esp" and "usb2" are folders of the machine that belong to no partition of the stick now.
const wchar_t kMachine[] =
    L"[disk 0]\nbus=sata\nsizeMB=122880\nstyle=MBR\n\n"
    L"[disk 0 partition 1]\nsizeMB=61440\nletter=M:\nfolder=ROOT\\system\nfs=NTFS\nlabel=System\nfreeMB=30000\n\n"
    L"[disk 1]\nproduct=Flash Disk 16G\nbus=usb\nremovable=1\nsizeMB=15267\nstyle=MBR\n"
    L"udFolder=ROOT\\disk1-ud1\nudPrimaryMB=8\nudExtendedMB=60\n\n"
    L"[disk 1 partition 1]\nslot=0\ntype=0x07\noffsetMB=81\nsizeMB=15086\nletter=E:\nfolder=ROOT\\disk1-part3\n"
    L"fs=NTFS\nlabel=VARNIX-BOOT\nfreeMB=15085.96982383728\n\n"
    L"[disk 1 partition 2]\nslot=1\ntype=0x0C\nactive=1\noffsetMB=15167\nsizeMB=100\nfolder=ROOT\\disk1-part1\n"
    L"fs=FAT32\nlabel=EFI\nfreeMB=100\n";

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(UsbRunReport, TheRunsOwnClosingIsMarkedAndTheProgramsBoxesAreNot)
{
    usbrun::MakingRun run;
    run.boxes = {{0x34, false, 10, L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?"},
                 {0x40, false, 10, L"恭喜,启动U盘制作成功,快去装机体验下吧."},
                 {0x24, false, 10, L"程序正在运行中,确定要退出程序吗?"}};
    run.closedAt = 2;
    EXPECT_EQ("message box (type 0x34): 警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?\n"
              "message box (type 0x40): 恭喜,启动U盘制作成功,快去装机体验下吧.\n"
              "message box (type 0x24): the run closing the program, answered yes: 程序正在运行中,确定要退出程序吗?\n",
              Utf8(usbrun::BoxesText(run)));
    // A person closed the program: the question is theirs, shown as the program's.
    run.closedAt = run.boxes.size();
    EXPECT_EQ(std::wstring::npos, usbrun::BoxesText(run).find(L"the run closing"));
}

TEST(UsbRunReport, TheStickIsShownWithWholeMegabytesAndOnlyItsOwnFolders)
{
    scratch::Folder root(L"varnix-usbreport");
    SimulatedMachine machine;
    std::wstring error;
    ASSERT_TRUE(ParseMachineDescription(Replaced(kMachine, L"ROOT", root.Path()), machine, error)) << Utf8(error);
    for (const wchar_t* folder : {L"system", L"esp", L"usb2", L"disk1-ud1", L"disk1-part1", L"disk1-part1\\boot",
                                  L"disk1-part3"})
        ASSERT_TRUE(::CreateDirectoryW((root / folder).c_str(), nullptr));
    ASSERT_TRUE(root.Write(L"disk1-part1\\boot\\bcd", std::string(157, 'b')));
    ASSERT_TRUE(root.Write(L"disk1-ud1\\grldr", std::string(54, 'g')));
    ASSERT_TRUE(root.Write(L"esp\\stale.efi", "x"));
    ASSERT_TRUE(root.Write(L"system\\pagefile.sys", "x"));

    EXPECT_EQ("disk 1, Flash Disk 16G (USB, removable), 15267 MB, MBR, UD area 8 MB + 60 MB\n"
              "  entry 0: E: NTFS \"VARNIX-BOOT\", type 0x07, from 81 MB, 15086 MB, 15085 MB free\n"
              "  entry 1: (no letter) FAT32 \"EFI\", type 0x0C, from 15167 MB, 100 MB, 100 MB free, active\n",
              Utf8(usbrun::StickLayoutText(machine)));
    EXPECT_EQ("  disk1-part3\\ (disk 1 entry 0, E: \"VARNIX-BOOT\")\n"
              "  disk1-part1\\ (disk 1 entry 1, no letter \"EFI\")\n"
              "    disk1-part1\\boot\\\n"
              "    disk1-part1\\boot\\bcd (157 bytes)\n"
              "  disk1-ud1\\ (disk 1, its UD area)\n"
              "    disk1-ud1\\grldr (54 bytes)\n",
              Utf8(usbrun::StickFoldersText(machine, root.Path())));
}

}  // namespace
