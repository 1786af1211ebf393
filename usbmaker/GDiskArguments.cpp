/*
 * Builds GDisk argument strings from printf-style forms. The first %d is the GDisk disk number
 * and, in the sized forms, the second %d is the size in MB. Every form ends in /y.
 */
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/StickGuard.h"

namespace {
int GDiskNumber(const ConfirmedStick& stick)
{
    // Windows disk 0 is GDisk disk 1, so disk 2 is written as 3.
    return stick.DiskNumber() + 1;
}

CString Form(LPCWSTR format, const ConfirmedStick& stick)
{
    CString text;
    text.Format(format, GDiskNumber(stick));
    return text;
}

CString SizedForm(LPCWSTR format, const ConfirmedStick& stick, int sizeMB)
{
    CString text;
    text.Format(format, GDiskNumber(stick), sizeMB);
    return text;
}
}  // namespace

CString GDiskDeleteAllArguments(const ConfirmedStick& stick)
{
    return Form(L"%d /del /all /y", stick);
}

CString GDiskDeleteFirstArguments(const ConfirmedStick& stick)
{
    return Form(L"%d /del /p:1 /y", stick);
}

CString GDiskCreateEfiArguments(const ConfirmedStick& stick, int sizeMB)
{
    // With disk 2 and sizeMB 300 this gives "3 /cre /pri /sz:300 /for /q /v:EFI /END /y".
    return SizedForm(L"%d /cre /pri /sz:%d /for /q /v:EFI /END /y", stick, sizeMB);
}

CString GDiskCreateReserveArguments(const ConfirmedStick& stick, int sizeMB)
{
    return SizedForm(L"%d /cre /pri /sz:%d /for /q /y", stick, sizeMB);
}

CString GDiskCreateDataArguments(const ConfirmedStick& stick)
{
    return Form(L"%d  /cre /pri /for /NTFS /q /v:DATA /y", stick);
}

CString GDiskCreateAlignedDataArguments(const ConfirmedStick& stick)
{
    return Form(L"%d  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y", stick);
}
