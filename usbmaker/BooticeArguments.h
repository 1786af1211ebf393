#pragma once
// bootice's command forms; bootice names the disk by its number as it is.
#include "classlib/CString.h"

class ConfirmedStick;

// Which partition entry comes first: 0 or 1.
CString BooticeFirstPartitionArguments(const ConfirmedStick& stick, int firstEntry);
CString BooticeActivateArguments(const ConfirmedStick& stick);
// grub4dos boot code in the MBR, loading grldr.
CString BooticeGrubMbrArguments(const ConfirmedStick& stick);
