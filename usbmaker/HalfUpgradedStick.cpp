// A stick that an upgrade left half done: bootice had shown its EFI partition in the first
// entry, and the data partition did not come back in front (bootice failed, the stick was pulled
// or the program closed). The stick then shows only its EFI partition and hides the user's files;
// the next upgrade puts the data partition back before anything else.
#include "app/MyLog.h"
#include "app/sysinfo/MbrSector.h"
#include "usbmaker/EfiPartitionOfAMaking.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/UpgradeChecks.h"
#include "usbmaker/UsbMaker.h"

bool CUsbMaker::ShowsEfiPartitionOfAMaking(int disk, bool hasUdArea)
{
    m_usbDiskManager.EnumDriveLetters();
    for (INT_PTR i = 0; i < m_usbDiskManager.m_arrDriveLetters.GetSize(); ++i) {
        const usb_driver_letter_info& letter = m_usbDiskManager.m_arrDriveLetters[i];
        if (letter.diskNumber == disk && IsEfiVolume(letter.driveLetter) &&
            IsEfiPartitionOfAMaking(letter.driveLetter, hasUdArea))
            return true;
    }
    return false;
}

CUsbMaker::HalfUpgradeMend CUsbMaker::BringBackDataPartition(DiskToolStep& step, const CString& tools, bool hasUdArea)
{
    const int disk = m_nDiskNumber;
    BYTE mbr[512] = {};
    // Only the table an upgrade leaves, and only with the EFI partition a making left in front:
    // any other stick's table stays as its owner made it.
    if (!ReadMbrSector(disk, mbr) || !IsEfiPartitionLeftInFront(mbr) || !ShowsEfiPartitionOfAMaking(disk, hasUdArea))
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
