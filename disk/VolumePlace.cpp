/*
 * Finds where the volume under a drive letter lies on its disk, and finds the letter that a known
 * place shows under now. LetterOfVolumeAt reads the letters afresh through a temporary
 * CUsbDiskManager. It asks QueryVolumePlace only about letters on the place's disk, and returns
 * the first whose disk, start and length all match.
 */
#include "disk/VolumePlace.h"
#include <winioctl.h>
#include "disk/Storage.h"
#include "disk/UsbDiskManager.h"

bool QueryVolumePlace(const CString& letter, VolumePlace& place)
{
    CStorage& storage = Storage();
    // The query needs no access right: reading is all a write-protected stick allows.
    const HANDLE volume = storage.OpenDeviceForReading(L"\\\\.\\" + letter);
    if (volume == INVALID_HANDLE_VALUE)
        return false;
    VOLUME_DISK_EXTENTS extents = {};
    DWORD returned = 0;
    // A volume of several extents fails with ERROR_MORE_DATA into this one-extent buffer.
    const BOOL answered = storage.DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                                                  sizeof(extents), &returned);
    storage.CloseDevice(volume);
    // A reply shorter than the structure, or one giving any extent count other than one, is
    // refused, so place is written only on success.
    if (!answered || returned < sizeof(extents) || extents.NumberOfDiskExtents != 1)
        return false;
    place.diskNumber = static_cast<int>(extents.Extents[0].DiskNumber);
    place.startingOffset = static_cast<ULONGLONG>(extents.Extents[0].StartingOffset.QuadPart);
    place.length = static_cast<ULONGLONG>(extents.Extents[0].ExtentLength.QuadPart);
    return true;
}

CString LetterOfVolumeAt(const VolumePlace& place)
{
    CUsbDiskManager inventory;
    inventory.EnumDriveLetters();
    for (INT_PTR i = 0; i < inventory.m_arrDriveLetters.GetSize(); ++i) {
        const usb_driver_letter_info& letter = inventory.m_arrDriveLetters[i];
        VolumePlace found;
        if (letter.diskNumber == place.diskNumber && QueryVolumePlace(letter.driveLetter, found) && SamePlace(found, place))
            return letter.driveLetter;
    }
    return CString();
}
