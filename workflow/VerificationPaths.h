#pragma once
// The verification paths that SetPePaths sets once for the process, and where a record's file lies.
#include "app/config/CatalogRecords.h"
#include "classlib/CString.h"

struct VerificationPaths {
    CString downloadRoot;
    CString keyFileName;
    CString keyFilePath;    // downloadRoot\keyFileName
    CString keySection;
    CString keyPassword;
    CString programDir;     // may be empty
};

const VerificationPaths& GetVerificationPaths();

// The one set of verification paths of the process.
void SetPePaths(const CString& downloadRoot, const CString& keyFileName, const CString& keySection,
                const CString& keyPassword, const CString& programDir);
// localDir\fileName, else downloadRoot\fileName, else fileName.
CString GetLocalFilePath(const COnlinefileinfo& record);
