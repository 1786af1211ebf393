#pragma once
// The image the unattended restore is given: a file on a disk under a name that the download
// folder may take (it may be copied there), and the test that a file already there is that image.
#include <windows.h>
#include "classlib/CString.h"

class CVarnixApp;

// Why path is no image to restore, as a few words for the log ("does not exist", "is a folder",
// "names a device" ...); empty when it is a file on a disk whose name the catalogue's rules allow
// in the download folder and that is no PE environment's file there. size receives its length.
CString RefusalOfRestoreImage(const CVarnixApp& app, const CString& path, ULONGLONG& size);

// True when both files can be read and hold the same bytes.
bool SameFileContent(const CString& first, const CString& second);
