// The outside disk tools' command forms, letter for letter, for a stick that is disk 2 (so
// GDisk's count from 1 shows), as the tools parse them.
#include <gtest/gtest.h>
#include "tests/usbmaker/StickMachine.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/PecmdArguments.h"
#include "usbmaker/SystemToolArguments.h"

using namespace sticktest;

namespace {

// Compares each built command line letter for letter, including the doubled spaces some forms
// carry.
TEST(DiskToolArgumentsTest, EveryFormReadsExactlyAsTheToolsExpect)
{
    StickMachine machine(SystemDiskText() + StickText(2));
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    // The guard is bound to disk 2's identity, and both the stick and volume E: must be confirmed;
    // the ASSERT stops the test before either is dereferenced.
    StickGuard guard(StickMachine::IdentityOfDisk(2));
    const std::optional<ConfirmedStick> stick = guard.Confirm();
    const std::optional<ConfirmedVolume> volume = guard.ConfirmVolume(L"E:");
    ASSERT_TRUE(stick && volume);
    const ConfirmedStick& s = *stick;
    const ConfirmedVolume& v = *volume;

    // Each case pairs the text a builder returns with the exact text expected; the last two cases
    // check the command names themselves, which differ only in letter case.
    const struct {
        CString arguments;
        const wchar_t* expected;
    } cases[] = {
        {FbinstWipeArguments(s), L"(hd2) format --force --raw"},
        {FbinstUdAreaArguments(s, 822), L"(hd2) format --fat32 --align --primary 8m --extended 822m"},
        {FbinstRestoreArguments(s), L"(hd2) restore"},
        {FbinstAddArguments(s, L"BOOT/GRUB/MENU.LST", L"D:\\my files\\MENUUD3.LST"),
         L"(hd2) add BOOT/GRUB/MENU.LST \"D:\\my files\\MENUUD3.LST\""},
        {FbinstLoadArguments(s, L"D:\\my files\\ud.pack"), L"(hd2) load \"D:\\my files\\ud.pack\""},
        {FbinstInfoArguments(2), L"(hd2) info"},
        {FbinstExtractArguments(L"D:\\my files\\ud.pack", L"boot/*", L"E:"),
         L"\"D:\\my files\\ud.pack\" output \"boot/*\" \"E:/\""},
        {FbinstExtractArguments(L"D:\\ud.pack", L"grldr", L"E:"), L"\"D:\\ud.pack\" output \"grldr\" \"E:/\""},
        {FbinstUsbRestartArguments(), L"--usbrestart"},
        {GDiskDeleteAllArguments(s), L"3 /del /all /y"},
        {GDiskDeleteFirstArguments(s), L"3 /del /p:1 /y"},
        {GDiskCreateEfiArguments(s, 801), L"3 /cre /pri /sz:801 /for /q /v:EFI /END /y"},
        {GDiskCreateReserveArguments(s, 842), L"3 /cre /pri /sz:842 /for /q /y"},
        {GDiskCreateDataArguments(s), L"3  /cre /pri /for /NTFS /q /v:DATA /y"},
        {GDiskCreateAlignedDataArguments(s), L"3  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y"},
        {BooticeFirstPartitionArguments(s, 0), L"/device=2 /partitions /firstpart=0 /quiet"},
        {BooticeFirstPartitionArguments(s, 1), L"/device=2 /partitions /firstpart=1 /quiet"},
        {BooticeActivateArguments(s), L"/device=2 /partitions /activate /quiet"},
        {BooticeGrubMbrArguments(s), L"/device=2 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet"},
        {PecmdSwapPartitionsArguments(s), L"PART -usb -up -super -swap:3 2#2"},
        {FormatArguments(v, L"FAT32", L"EFI"), L"Format E: /fs:FAT32 /v:EFI  /q /x /y"},
        {ConvertToNtfsArguments(v), L"convert E: /fs:NTFS /x"},
        {kFormatCommand, L"Cmd.exe /C"},
        {kConvertCommand, L"cmd.exe /C"},
    };
    // EXPECT rather than ASSERT, so every mismatching form is reported in one run; comparing as
    // std::wstring makes a failure print both texts.
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.arguments.GetString()), std::wstring(c.expected));
}

}  // namespace
