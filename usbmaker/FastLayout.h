#pragma once
// The fast mode's EFI partition holds everything that boots: the files released from the UD pack,
// the first PE image, the USB PE image, the add-on pack and room.

// Sizes in MB of the UD pack, PE record 0, the USB PE record and the add-on pack, as fractions.
int FastEfiSizeMb(double udPackMb, double pe0Mb, double usbPeMb, double addOnMb);
