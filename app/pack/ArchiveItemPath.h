#pragma once
// Where an archive's items may land on disk.
#include "classlib/CString.h"

// Creates every folder along path (a trailing backslash is optional); true when the last exists.
bool CreateFolderPath(const CString& path);
// Where an archive item lands: outputFolder (ending with a backslash) + itemPath with "/" read as
// "\". False when the item would land anywhere but strictly below the output folder: an empty,
// rooted or drive-qualified path, a ":" (drive or stream), a ".." component, or anything that
// resolves outside.
bool ResolveArchiveItemPath(const CString& outputFolder, const CString& itemPath, CString& fullPath);
