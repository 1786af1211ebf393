/*
 * Turns a listed USB disk into the identity of the stick the user agreed to wipe, checks that
 * identity against a fresh disk list, and gives each outcome its log wording. StickIdentityOf
 * fixes the identity once. CompareStick is then run on each new list: it looks the stick up by
 * number through FindUsable and, when that number no longer shows the same path, by path. Its
 * checks run in a fixed order, so the first one that fails names the reason.
 */
#include "disk/StickIdentity.h"

namespace {
const int kUsbBus = 7;   // BusTypeUsb

// A record that gave no device number is never taken for the disk of its (zero) number.
const disk_info* FindUsable(const CArray<disk_info, disk_info&>& disks, int diskNumber, const CString* devicePath)
{
    // Returns the first usable record that matches: by path when devicePath is given, whatever
    // number that record has, and otherwise by number.
    for (INT_PTR i = 0; i < disks.GetSize(); ++i) {
        const disk_info& disk = disks[i];
        if (!disk.usable)
            continue;
        if (devicePath ? disk.devicePath == *devicePath : disk.diskNumber == diskNumber)
            return &disk;
    }
    return nullptr;
}
}  // namespace

StickIdentity StickIdentityOf(const usb_disk_info& disk, BOOL allowUsbHardDisk)
{
    StickIdentity identity;
    identity.devicePath = disk.devicePath;
    // An unusable record gets -1, so CompareStick answers kStickGone for it before any
    // protected-disk check or lookup.
    identity.diskNumber = disk.usable ? disk.diskNumber : -1;
    identity.busType = disk.busType;
    identity.removableMedia = disk.removableMedia;
    identity.sizeBytes = disk.sizeBytes;
    identity.model = disk.model;
    identity.allowUsbHardDisk = allowUsbHardDisk;
    return identity;
}

StickMismatch CompareStick(const StickIdentity& agreed, const CArray<disk_info, disk_info&>& freshDisks,
                           const ProtectedDisks& protectedDisks)
{
    // Checked on the number alone: whatever the inventory says, these disks are never wiped.
    if (agreed.diskNumber >= 0 && agreed.diskNumber == protectedDisks.systemDisk)
        return kStickHoldsSystem;
    if (agreed.diskNumber >= 0 && agreed.diskNumber == protectedDisks.programDisk)
        return kStickHoldsProgram;
    if (agreed.diskNumber < 0)
        return kStickGone;

    const disk_info* fresh = FindUsable(freshDisks, agreed.diskNumber, nullptr);
    // Worked case: the agreed stick is disk 2 with path P. If the fresh list has disk 2 with path
    // Q and disk 3 with path P, the result is kStickNumberChanged. If P is nowhere in the list, it
    // is kStickReplaced, and if there is no disk 2 either, kStickGone.
    if (!fresh || fresh->devicePath != agreed.devicePath) {
        // The stick may have moved; if not, another disk in its place is what the user did.
        if (FindUsable(freshDisks, -1, &agreed.devicePath))
            return kStickNumberChanged;
        return fresh ? kStickReplaced : kStickGone;
    }
    // This is reached only when the agreed number still shows the agreed path; from here each
    // property is compared in turn.
    if (agreed.busType != kUsbBus || fresh->busType != kUsbBus)
        return kStickNotUsb;
    if (fresh->sizeBytes != agreed.sizeBytes)
        return kStickSizeChanged;
    if (fresh->model != agreed.model)
        return kStickModelChanged;
    if (!fresh->removableMedia && !agreed.allowUsbHardDisk)
        return kStickFixedWithoutTick;
    return kStickMatches;
}

LPCWSTR StickMismatchText(StickMismatch reason)
{
    // A value outside the enumeration falls through to the fallback wording after the switch.
    switch (reason) {
    case kStickMatches: return L"the same stick";
    case kStickGone: return L"the stick is no longer attached";
    case kStickNumberChanged: return L"the stick is attached under another disk number";
    case kStickReplaced: return L"another disk took the stick's number";
    case kStickSizeChanged: return L"the disk of that number has another size";
    case kStickModelChanged: return L"the disk of that number is another model";
    case kStickNotUsb: return L"the disk is not on the USB bus";
    case kStickFixedWithoutTick: return L"the disk is a USB hard disk and USB hard disks were not allowed";
    case kStickHoldsSystem: return L"the disk holds the running Windows";
    case kStickHoldsProgram: return L"the disk holds the running program";
    case kStickToolStillRunning: return L"a tool on the stick was still running when its wait ended";
    case kStickVolumeElsewhere: return L"the volume is not on the stick";
    case kStickJobStopped: return L"the program is closing and its job stops";
    }
    return L"unknown reason";
}
