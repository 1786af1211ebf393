/*
 * Builds PECMD's partition-swap command line from a confirmed stick's disk number.
 */
#include "usbmaker/PecmdArguments.h"
#include "usbmaker/StickGuard.h"

CString PecmdSwapPartitionsArguments(const ConfirmedStick& stick)
{
    CString text;
    text.Format(L"PART -usb -up -super -swap:3 %d#2", stick.DiskNumber());
    return text;
}
