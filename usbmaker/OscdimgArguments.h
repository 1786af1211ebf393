#pragma once
// oscdimg's command forms: an ISO 9660 image of a folder with El Torito boot entries, the BIOS
// boot image alone or with the EFI one. Every path and the label are quoted, so that a work
// folder or a label with a blank stays one argument.
#include "classlib/CString.h"

// tools: the tools folder ending in "\", which holds Etfsboot.com and efisys.bin.
CString OscdimgArguments(const CString& tools, BOOL withEfi, const CString& label, const CString& folder,
                         const CString& isoPath);
