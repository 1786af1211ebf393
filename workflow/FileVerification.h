#pragma once
// Verification of the catalogue's local files against their MD5 digests and the key file.
#include "classlib/CString.h"
#include "app/CatalogRecords.h"

void SetPePaths(const CString& downloadRoot, const CString& keyFileName, const CString& keySection,
                const CString& keyPassword, const CString& programDir);
void CheckLocalFiles(COnlinefileinfo& record);
CString GetLocalFilePath(const COnlinefileinfo& record);
