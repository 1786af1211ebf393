#pragma once
// The verification paths that SetPePaths sets once for the process.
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
