/*
 * Builds the command lines for the system's Format and convert, taking the drive letter only from
 * a volume the guard confirmed.
 */
#include "usbmaker/SystemToolArguments.h"
#include "usbmaker/StickGuard.h"

CString FormatArguments(const ConfirmedVolume& volume, const CString& fileSystem, const CString& label)
{
    CString text;
    text.Format(L"Format %s /fs:%s /v:%s  /q /x /y", volume.Letter(), fileSystem, label);
    return text;
}

CString ConvertToNtfsArguments(const ConfirmedVolume& volume)
{
    CString text;
    text.Format(L"convert %s /fs:NTFS /x", volume.Letter());
    return text;
}
