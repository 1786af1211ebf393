// Placeholders for operations whose code is not in the program yet. Each answers the way the
// real operation answers when it finds nothing, so start-up and the run modes stay whole.
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "disk/DiskManager.h"
#include "workflow/FileVerification.h"

unsigned __stdcall ExtractToolsThreadProc(void*) { return 0; }
void LoadResourcePackAtStartup(CVarnixApp&) {}
void ReadOemValues(CVarnixApp&) {}
void ReleaseDownloadEngine(DownWrapper*) {}

void CDiskManager::Refresh()
{
    m_arrDisks.RemoveAll();
    m_arrDriveLetters.RemoveAll();
    m_arrPartitions.RemoveAll();
}

CString CDiskManager::ChooseImageFolder(CString&, int, double)
{
    theApp.m_nStorageMode = 0;
    return CString();
}

void CDiskManager::AddPeBootEntries(int) {}
CString GetOsVersionName(const CString&) { return CString(); }
void SetPeImagePath(const CString&) {}

void CVarnixApp::WriteDownloadDirInfo() {}
void CVarnixApp::WritePeNameInfo() {}
void CVarnixApp::CreateShortcuts() {}
void CVarnixApp::BuildPeEnvironmentList() {}

void SetPePaths(const CString&, const CString&, const CString&, const CString&, const CString&) {}
void CheckLocalFiles(COnlinefileinfo&) {}
CString GetLocalFilePath(const COnlinefileinfo& record) { return record.fileName; }
