#pragma once
// The stick the user agreed to have wiped, and the one comparison that tells whether a fresh
// inventory still shows that stick under its number. Every destructive disk call of the USB
// maker rests on this comparison (usbmaker/StickGuard.h runs it), so it stays pure: records in,
// a named reason out.
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "disk/UsbDiskManager.h"

struct StickIdentity {
    CString devicePath;
    int diskNumber = -1;
    int busType = 0;
    int removableMedia = 0;
    __int64 sizeBytes = 0;
    CString model;
    // The user ticked "支持移动硬盘": a USB hard disk (fixed media) may be made a stick.
    BOOL allowUsbHardDisk = FALSE;
};

// Why a disk is not (or no longer) the agreed stick.
enum StickMismatch {
    kStickMatches = 0,
    kStickGone,               // nothing of that number and path is attached
    kStickNumberChanged,      // the stick is attached under another number
    kStickReplaced,           // another disk took the stick's number, the stick itself is gone
    kStickSizeChanged,
    kStickModelChanged,
    kStickNotUsb,
    kStickFixedWithoutTick,   // a USB hard disk, and the user did not allow one
    kStickHoldsSystem,        // the disk of the running Windows
    kStickHoldsProgram,       // the disk the program runs from
    // Given by the guard, not by the comparison:
    kStickToolStillRunning,   // a tool on the stick outlived its wait
    kStickVolumeElsewhere,    // the volume to work on is not a letter of the stick
    kStickJobStopped,         // the user closed the program: the job ends
};

// The disks that must never be wiped, by number; -1 when unknown.
struct ProtectedDisks {
    int systemDisk = -1;
    int programDisk = -1;
};

StickIdentity StickIdentityOf(const usb_disk_info& disk, BOOL allowUsbHardDisk);

// Compares the agreed stick with the records of a fresh inventory.
StickMismatch CompareStick(const StickIdentity& agreed, const CArray<disk_info, disk_info&>& freshDisks,
                           const ProtectedDisks& protectedDisks);

// The log's wording of a reason.
LPCWSTR StickMismatchText(StickMismatch reason);
