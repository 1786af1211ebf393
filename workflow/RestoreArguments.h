#pragma once
// What the unattended restore makes of its command line and of the machine it runs on: the
// image path, the image index, whether the image must be copied off its disk first, and the
// copy's progress text.
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "disk/DiskRecords.h"

// The image index to restore: the argument when it is a positive decimal number, written
// without leading zeros; "1" for a missing, zero, negative or non-numeric argument.
CString RestoreIndexText(LPCWSTR argument);

// The image path: the argument as given when it names a drive, else the program's folder, a
// backslash (unless the folder is a drive's root and has one) and the argument.
CString ResolveRestoreImagePath(LPCWSTR argument, const CString& programDir);

// The drive of a path as _wsplitpath cuts it ("E:"), or an empty text.
CString PathDrivePart(LPCWSTR path);

// True when the image must first be copied into the download folder: its drive (compared
// exactly, as written) is a partition of a USB disk, or no partition carries that letter.
bool ImageNeedsCopy(const CString& imageDrive, const CArray<total_partition_info, total_partition_info&>& partitions);

// True when the image lies on the running system's own drive (letter case ignored), which the
// restore is about to overwrite.
bool ImageOnSystemDrive(const CString& imagePath, const CString& systemDrive);

// "正在复制<name>,已完成<percent>%..." for the bytes copied so far of the total; the percent is
// cut to a whole number and is 0 while the total is unknown.
CString FormatCopyProgressText(const CString& name, LONGLONG transferred, LONGLONG total);
