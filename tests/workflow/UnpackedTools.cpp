/*
 * Unpacks the tools archive once into a scratch folder, however many tests call Provide. Each call
 * makes that folder the application's work folder. TearDown releases the download engine, then
 * deletes the folder.
 */
#include "tests/workflow/UnpackedTools.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "app/pack/ToolsArchive.h"

std::wstring UnpackedToolsEnvironment::s_folderName;
scratch::Folder* UnpackedToolsEnvironment::s_folder = nullptr;
bool UnpackedToolsEnvironment::s_unpacked = false;

void UnpackedToolsEnvironment::Provide()
{
    if (!s_folder) {
        s_folder = new scratch::Folder(s_folderName.c_str());
        s_unpacked = ExtractToolsArchive(s_folder->Path().c_str()) != FALSE;
    }
    theApp.m_strWorkDir = s_folder->Path().c_str();
    // The unpack result is kept, so after one failure every later call fails too.
    ASSERT_TRUE(s_unpacked) << "the tools archive could not be unpacked";
}

void UnpackedToolsEnvironment::TearDown()
{
    ReleaseDownloadEngine(theApp.m_pDownWrapper);
    theApp.m_pDownWrapper = nullptr;
    delete s_folder;
    s_folder = nullptr;
}
