#pragma once
// fbinst's command forms. fbinst names a disk as "(hd%d)" with the disk number as it is. The
// forms that wipe or write the disk take a confirmed stick; those that only read or work on a
// pack file take what they need.
#include "classlib/CString.h"

class ConfirmedStick;

// Wipes the whole disk.
CString FbinstWipeArguments(const ConfirmedStick& stick);
// A FAT32 UD area of an 8 MB primary part and an extended part of extendedMB ahead of the
// partitions.
CString FbinstUdAreaArguments(const ConfirmedStick& stick, int extendedMB);
// Repairs the MBR.
CString FbinstRestoreArguments(const ConfirmedStick& stick);
// Writes a file into the UD area as udPath (folder and name, such as "BOOT/GRUB/MENU.LST").
CString FbinstAddArguments(const ConfirmedStick& stick, const CString& udPath, const CString& filePath);
// Loads a prepared UD pack whole.
CString FbinstLoadArguments(const ConfirmedStick& stick, const CString& packPath);

// Prints the UD area's description.
CString FbinstInfoArguments(int diskNumber);
// Extracts the members of a UD pack that match pattern into a drive ("E:") or a folder.
CString FbinstExtractArguments(const CString& packPath, const CString& pattern, const CString& target);
// Makes Windows see the USB disks anew.
CString FbinstUsbRestartArguments();
