/*
 * Turns the packs' sizes into whole-megabyte partition sizes, and a time into the marker line.
 */
#include "usbmaker/CompatibleLayout.h"
#include "usbmaker/StickSizes.h"

CompatibleLayout CompatibleLayoutOf(double udPackMb, double pe0Mb, double usbPeMb, double addOnMb)
{
    CompatibleLayout layout;
    layout.efiMb = WholeMb(pe0Mb + usbPeMb + 100);
    layout.udMb = WholeMb(udPackMb + 80 + pe0Mb + usbPeMb + addOnMb);
    // With udMb at 1000, the extended part gets 980 MB.
    layout.udExtendedMb = layout.udMb - 20;
    return layout;
}

CString MarkerLine(const SYSTEMTIME& time)
{
    CString line;
    line.Format(L"%d-%.2d-%.2d-%d-%d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute);
    return line;
}
