#pragma once
// The compatible mode's layout: the EFI partition at the end of the stick holds the first PE
// image, the USB PE image and room; the UD area at the front holds the UD pack, both PE ISOs, the
// add-on pack and room. The area is made of an 8 MB primary part and an extended part of the rest
// less 20 MB. And the dated line of the stick's marker file.
#include <windows.h>
#include "classlib/CString.h"

struct CompatibleLayout {
    int efiMb = 0;
    int udMb = 0;
    int udPrimaryMb = 8;
    int udExtendedMb = 0;
};

// Sizes in MB of the UD pack, PE record 0, the USB PE record and the add-on pack, as fractions.
CompatibleLayout CompatibleLayoutOf(double udPackMb, double pe0Mb, double usbPeMb, double addOnMb);

// "2021-10-08-9-5": year, month and day in two digits, hour and minute as they are.
CString MarkerLine(const SYSTEMTIME& time);
