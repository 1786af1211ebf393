// The verification paths of the process and where a record's file lies.
#include "workflow/VerificationPaths.h"

namespace {
// Process-wide state holding empty strings until SetPePaths fills it; GetVerificationPaths returns
// a reference to this one object.
VerificationPaths g_paths;
}  // namespace

const VerificationPaths& GetVerificationPaths()
{
    return g_paths;
}

void SetPePaths(const CString& downloadRoot, const CString& keyFileName, const CString& keySection,
                const CString& keyPassword, const CString& programDir)
{
    g_paths.downloadRoot = downloadRoot;
    g_paths.keyFileName = keyFileName;
    // keyFilePath is derived once here, so downloadRoot D:\dl and keyFileName k.ini give
    // D:\dl\k.ini.
    g_paths.keyFilePath = downloadRoot + L"\\" + keyFileName;
    g_paths.keySection = keySection;
    g_paths.keyPassword = keyPassword;
    g_paths.programDir = programDir;
}

CString GetLocalFilePath(const COnlinefileinfo& record)
{
    if (!record.localDir.IsEmpty())
        return record.localDir + L"\\" + record.fileName;
    // The download root is used only when the record has no localDir of its own.
    if (!g_paths.downloadRoot.IsEmpty())
        return g_paths.downloadRoot + L"\\" + record.fileName;
    return record.fileName;
}
