#pragma once
// The ISO writer lists each disk as "(E:, 16 GB)Vendor Product" and writes to whichever entry is
// chosen: before the write is pressed, the chosen entry must name the stick.
#include <windows.h>
#include "classlib/CString.h"

// The disk the writer is to write: the stick's letter ("E:") and its size, from one reading.
struct UltraIsoTarget {
    CString letter;
    __int64 sizeBytes = 0;
};

// True when the entry begins with "(" and the target's letter, and its size, read at its own
// precision in thousands or in 1024s, covers the target's size.
bool DiskEntryNamesStick(const CString& entry, const UltraIsoTarget& target);
