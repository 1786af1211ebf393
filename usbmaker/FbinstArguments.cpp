/*
 * Builds the argument strings for fbinst. Each one starts with the disk written as "(hd<number>)",
 * except extraction from a pack and the USB restart, which name no disk. Forms that take a
 * ConfirmedStick read only its DiskNumber. File and pack paths are wrapped in double quotes, but
 * udPath goes in bare.
 */
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/StickGuard.h"

namespace {
const int kUdPrimaryMB = 8;

CString Disk(int diskNumber)
{
    CString text;
    text.Format(L"(hd%d)", diskNumber);
    return text;
}
}  // namespace

CString FbinstWipeArguments(const ConfirmedStick& stick)
{
    return Disk(stick.DiskNumber()) + L" format --force --raw";
}

CString FbinstUdAreaArguments(const ConfirmedStick& stick, int extendedMB)
{
    CString text;
    // With disk 2 and extendedMB 100 this yields "(hd2) format --fat32 --align --primary 8m
    // --extended 100m".
    text.Format(L"(hd%d) format %s --align --primary %dm --extended %dm", stick.DiskNumber(), L"--fat32", kUdPrimaryMB,
                extendedMB);
    return text;
}

CString FbinstRestoreArguments(const ConfirmedStick& stick)
{
    return Disk(stick.DiskNumber()) + L" restore";
}

CString FbinstAddArguments(const ConfirmedStick& stick, const CString& udPath, const CString& filePath)
{
    return Disk(stick.DiskNumber()) + L" add " + udPath + L" \"" + filePath + L"\"";
}

CString FbinstLoadArguments(const ConfirmedStick& stick, const CString& packPath)
{
    return Disk(stick.DiskNumber()) + L" load \"" + packPath + L"\"";
}

CString FbinstInfoArguments(int diskNumber)
{
    return Disk(diskNumber) + L" info";
}

CString FbinstExtractArguments(const CString& packPath, const CString& pattern, const CString& target)
{
    return L"\"" + packPath + L"\" output \"" + pattern + L"\" \"" + target + L"/\"";
}

CString FbinstUsbRestartArguments()
{
    return L"--usbrestart";
}
