// A stick that an upgrade left half done: bootice had shown its EFI partition in the first
// entry, and the data partition did not come back in front (bootice failed, the stick was pulled
// or the program closed). A Windows that shows only the first entry of a stick then shows the EFI
// partition and hides the user's files; the next upgrade puts the data partition back before
// anything else.
#include "usbmaker/HalfUpgradedStick.h"
#include "app/MyLog.h"
#include "app/sysinfo/MbrSector.h"
#include "disk/UsbDiskManager.h"
#include "disk/VolumePlace.h"
#include "usbmaker/EfiPartitionOfAMaking.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/UpgradeChecks.h"
#include "usbmaker/UsbMaker.h"

namespace {
// The letter of the disk's volume that starts at offset; empty when none shows.
CString LetterOfVolumeAt(int disk, ULONGLONG offset)
{
    CUsbDiskManager inventory;
    inventory.EnumDriveLetters();
    for (INT_PTR i = 0; i < inventory.m_arrDriveLetters.GetSize(); ++i) {
        const usb_driver_letter_info& letter = inventory.m_arrDriveLetters[i];
        VolumePlace place;
        if (letter.diskNumber == disk && QueryVolumePlace(letter.driveLetter, place) && place.diskNumber == disk &&
            place.startingOffset == offset)
            return letter.driveLetter;
    }
    return CString();
}
}  // namespace

bool IsLeftHalfUpgraded(int disk, bool hasUdArea)
{
    BYTE mbr[512] = {};
    if (!ReadMbrSector(disk, mbr) || !IsEfiPartitionLeftInFront(mbr))
        return false;
    // Only the partition in entry 0 is the one the upgrade put in front: a Windows that shows
    // every partition of a stick also shows an "EFI" partition of the user's elsewhere on it.
    const CString letter = LetterOfVolumeAt(disk, Entry0StartByte(mbr));
    return !letter.IsEmpty() && IsEfiVolume(letter) && IsEfiPartitionOfAMaking(letter, hasUdArea);
}

CUsbMaker::HalfUpgradeMend CUsbMaker::BringBackDataPartition(DiskToolStep& step, const CString& tools, bool hasUdArea)
{
    const int disk = m_nDiskNumber;
    // Only the table an upgrade leaves, and only with the EFI partition a making left in front:
    // any other stick's table stays as its owner made it.
    if (!IsLeftHalfUpgraded(disk, hasUdArea))
        return kNoHalfUpgrade;
    g_MyLog.Log(1, L"Disk %d shows the EFI partition an upgrade left in front: the data partition goes back first", disk);
    m_bUpgradeBegun = true;
    m_bDataPartitionHidden = true;
    if (!PutPartitionsInDiskOrder(step, tools + L"bootice.exe").Done())
        return kDataPartitionStillHidden;
    m_bDataPartitionHidden = false;
    // A replug while the EFI partition was in front numbered it 1: the stick is seen afresh, so
    // that partition 1 is the data partition again, as the upgrade expects.
    RunTool(m_toolRunner, tools + L"fbinst.exe", FbinstUsbRestartArguments());
    step.Pause();
    // The stick is as a making left it: what follows may refuse it like any other.
    m_bUpgradeBegun = false;
    return kDataPartitionBack;
}
