#pragma once
// Start-up steps that belong to the resource pack and the tools archive.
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
