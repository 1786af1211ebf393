/*
 * Adds the four sizes and 120 MB of room, in whole megabytes.
 */
#include "usbmaker/FastLayout.h"
#include "usbmaker/StickSizes.h"

int FastEfiSizeMb(double udPackMb, double pe0Mb, double usbPeMb, double addOnMb)
{
    return WholeMb(udPackMb + pe0Mb + usbPeMb + addOnMb + 120);
}
