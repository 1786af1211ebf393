#include "disk/DiskSizeText.h"
#include <cmath>

CString FormatDiskSize(const unsigned __int64& sizeBytes)
{
    static const wchar_t* const kUnits[] = {L"bytes", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB", L"ZB", L"YB"};
    const int lastUnit = static_cast<int>(sizeof(kUnits) / sizeof(kUnits[0])) - 1;
    double value = static_cast<double>(sizeBytes);
    int unit = 0;
    while (value > 999.0 && unit < lastUnit) {
        value /= 1000.0;
        ++unit;
    }
    // Up to gigabytes a size is rounded up, from terabytes on down, so that a 1.0002 TB disk
    // reads 1TB. Just under 1000 GB would then read 0TB: that band reads as the next unit up.
    if (unit > 3 && value >= 1.0)
        value = std::floor(value);
    else
        value = std::ceil(value);
    CString text;
    text.Format(L"%.0lf%s", value, kUnits[unit]);
    return text;
}
