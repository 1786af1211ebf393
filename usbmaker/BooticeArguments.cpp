/*
 * Builds bootice command lines that name the confirmed stick by its disk number and end in /quiet,
 * so that no run waits for an answer.
 */
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/StickGuard.h"

CString BooticeFirstPartitionArguments(const ConfirmedStick& stick, int firstEntry)
{
    CString text;
    // firstEntry goes in unchanged; both makings pass 0 here.
    text.Format(L"/device=%d /partitions /firstpart=%d /quiet", stick.DiskNumber(), firstEntry);
    return text;
}

CString BooticeActivateArguments(const ConfirmedStick& stick)
{
    CString text;
    text.Format(L"/device=%d /partitions /activate /quiet", stick.DiskNumber());
    return text;
}

CString BooticeGrubMbrArguments(const ConfirmedStick& stick)
{
    CString text;
    text.Format(L"/device=%d /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet", stick.DiskNumber());
    return text;
}
