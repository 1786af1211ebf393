#pragma once
// The size of a disk as the USB-disk list shows it: a whole number directly followed by its
// unit, in steps of 1000 ("512bytes", "17GB", "1TB").
#include <windows.h>
#include "classlib/CString.h"

CString FormatDiskSize(const unsigned __int64& sizeBytes);
