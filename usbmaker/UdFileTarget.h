#pragma once
// Where a file written into a stick's UD area goes, and how fbinst is told: ISO images under
// BOOT/, disk images under BOOT/IMGS/, menus under BOOT/GRUB/, by their upper-case names; any
// other file is a prepared UD pack, loaded whole.
#include "classlib/CString.h"

struct UdFileTarget {
    bool loadWhole = false;   // fbinst's load command instead of add
    CString udPath;           // folder and name in the UD area ("BOOT/GRUB/MENU.LST")
};

// name: the name in the UD area; empty takes the file name of filePath.
UdFileTarget ChooseUdFileTarget(const CString& name, const CString& filePath, const CString& bootDir,
                                const CString& grubDir, const CString& imgsDir);

// The progress that fbinst shows in its console while it writes: one dot per 5 % among the first
// 20 cells of the top row.
int ConsoleDotsPercent(const wchar_t* cells, int count);
