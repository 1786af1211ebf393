// A stick that an upgrade left half done: bootice had shown its EFI partition in the first
// entry, and the data partition did not come back in front (bootice failed, the stick was pulled
// or the program closed). A Windows that shows only the first entry of a stick then shows the EFI
// partition and hides the user's files; the next upgrade puts the data partition back before
// anything else. Putting it back rewrites only the table: it loses nothing, whatever the
// partition in front holds, so the table alone decides.
#include "usbmaker/HalfUpgradedStick.h"
#include "app/MyLog.h"
#include "app/sysinfo/MbrSector.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/UpgradeChecks.h"
#include "usbmaker/UsbMaker.h"

bool IsLeftHalfUpgraded(int disk)
{
    BYTE mbr[512] = {};
    return ReadMbrSector(disk, mbr) && IsHalfUpgradedTable(mbr);
}

VolumePlace PlaceOfEntry(int disk, const BYTE* mbr, int entry)
{
    VolumePlace place;
    place.diskNumber = disk;
    place.startingOffset = EntryStartByte(mbr, entry);
    place.length = EntryLengthBytes(mbr, entry);
    return place;
}

bool CUsbMaker::BringBackDataPartition(DiskToolStep& step, const CString& tools)
{
    g_MyLog.Log(1, L"Disk %d shows the EFI partition an upgrade left in front: the data partition goes back first",
                m_nDiskNumber.load());
    if (!PutPartitionsInDiskOrder(step, tools + L"bootice.exe").Done())
        return false;
    m_bDataPartitionHidden = false;
    // Seen afresh, as after a plug; should the re-attach fail, the partitions are found by their
    // place on the disk all the same.
    RunTool(m_toolRunner, tools + L"fbinst.exe", FbinstUsbRestartArguments());
    step.Pause();
    // The stick is as a making left it: what follows may refuse it like any other.
    m_bUpgradeBegun = false;
    return true;
}

bool CUsbMaker::StillLeftHalfUpgraded()
{
    // A guard of its own: the job's has refused for good, and the box is about this stick only.
    StickGuard fresh(m_pStickGuard->Agreed());
    BYTE mbr[512] = {};
    if (!fresh.Confirm() || !ReadMbrSector(fresh.Agreed().diskNumber, mbr))
        return true;
    const bool hidden = IsHalfUpgradedTable(mbr);
    if (!hidden)
        g_MyLog.Log(1, L"Disk %d: the data partition is in front again, put back by another hand", fresh.Agreed().diskNumber);
    return hidden;
}
