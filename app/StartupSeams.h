#pragma once
// Start-up steps that belong to the resource pack and the tools archive.
#include <windows.h>
#include "classlib/CString.h"
class CVarnixApp;
class DownWrapper;

// Thread procedure that unpacks the tools archive into the work folder; never waited for.
unsigned __stdcall ExtractToolsThreadProc(void* app);
// Joins, decodes and opens the resource pack (borrowing g_resourcePackText's bytes).
void LoadResourcePackAtStartup(CVarnixApp& app);
// Fills the twelve OEM members from the pack's "res/oeminfo".
void ReadOemValues(CVarnixApp& app);
// Calls the engine's XL_UnInit when that entry point was bound, then deletes the wrapper.
void ReleaseDownloadEngine(DownWrapper* wrapper);
// The main window's first page has been painted (or the window is closing): the tools
// extraction, held back until then, may start.
void ReleaseToolsExtraction();
// Waits up to timeoutMs for the tools-extraction thread started at start-up; TRUE when it has
// ended (the roads without a window call it before their first tool).
BOOL WaitForToolsExtraction(DWORD timeoutMs);
const DWORD kToolsExtractionWaitMs = 120000;

// Makes the work folder: a new folder with a name from makeName under tempFolder (when given),
// else under exeFolder, a few names each. Only a folder that this call created counts: an
// existing one could be the program's own folder, another instance's, or planted by another
// user, and the work folder is deleted at the end. Empty, with a log line, when no folder was
// made (the name source failed, or every name was taken or refused).
typedef bool (*WorkFolderNameMaker)(wchar_t* buffer);   // 10 characters and a terminator
CString CreateWorkFolder(LPCWSTR tempFolder, LPCWSTR exeFolder, WorkFolderNameMaker makeName);
