#pragma once
// The PE image that every boot-entry operation points at: its drive, folder and file.
#include "classlib/CString.h"

extern CString g_PeImageDrive;    // "D:"
extern CString g_PeImageFolder;   // no leading or trailing separator
extern CString g_PeImageFile;     // name and extension

// Splits path into the three texts; a path without a drive is taken as relative to the
// download folder. A path that could leave its folder or break a tool's command line (a ".."
// component, a double quote, a control character, a name of dots) empties all three.
void SetPeImagePath(const CString& path);
// True when SetPeImagePath accepted an image.
bool HasPeImagePath();
