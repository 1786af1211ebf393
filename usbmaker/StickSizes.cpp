/*
 * Converts a record's byte size to MB, and truncates MB sums.
 */
#include "usbmaker/StickSizes.h"

double RecordSizeMb(const COnlinefileinfo& record)
{
    return static_cast<double>(record.fileSize) * (1.0 / 1024) * (1.0 / 1024);
}

int WholeMb(double sizeMb)
{
    return static_cast<int>(sizeMb);
}
