/*
 * Loads the engine library and binds each entry point by its exported name. A wrapper whose
 * library failed to load holds only null pointers. ReleaseDownloadEngine undoes a binding: it
 * uninitialises the engine, then deletes the wrapper, whose destructor unloads the library.
 */
#include "workflow/DownWrapper.h"
#include "app/StartupSeams.h"

namespace {
template <typename EntryPoint>
void Bind(HMODULE module, const char* name, EntryPoint& entryPoint)
{
    // Through a plain function type: GetProcAddress's own type has nothing to do with ours.
    entryPoint = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}
}  // namespace

DownWrapper::DownWrapper(LPCWSTR libraryPath)
{
    m_hModule = ::LoadLibraryW(libraryPath);
    // If loading fails, every entry point stays null and IsLoaded() is false. GetLastError still
    // holds the load error for the caller.
    if (!m_hModule)
        return;
    // GetProcAddress returns null for a name the library does not export, so that entry point
    // stays null rather than failing the whole binding.
    Bind(m_hModule, "XL_Init", XL_Init);
    Bind(m_hModule, "XL_UnInit", XL_UnInit);
    Bind(m_hModule, "XL_CreateTask", XL_CreateTask);
    Bind(m_hModule, "XL_DeleteTask", XL_DeleteTask);
    Bind(m_hModule, "XL_StartTask", XL_StartTask);
    Bind(m_hModule, "XL_StopTask", XL_StopTask);
    Bind(m_hModule, "XL_ForceStopTask", XL_ForceStopTask);
    Bind(m_hModule, "XL_QueryTaskInfo", XL_QueryTaskInfo);
    Bind(m_hModule, "XL_QueryTaskInfoEx", XL_QueryTaskInfoEx);
    Bind(m_hModule, "XL_SetSpeedLimit", XL_SetSpeedLimit);
    Bind(m_hModule, "XL_SetUploadSpeedLimit", XL_SetUploadSpeedLimit);
    Bind(m_hModule, "XL_DelTempFile", XL_DelTempFile);
    Bind(m_hModule, "XL_SetProxy", XL_SetProxy);
    Bind(m_hModule, "XL_SetUserAgent", XL_SetUserAgent);
    Bind(m_hModule, "XL_GetFileSizeWithUrl", XL_GetFileSizeWithUrl);
    Bind(m_hModule, "XL_ParseThunderPrivateUrl", XL_ParseThunderPrivateUrl);
    Bind(m_hModule, "XL_SetAdditionInfo", XL_SetAdditionInfo);
    Bind(m_hModule, "XL_SetFileIdAndSize", XL_SetFileIdAndSize);
    Bind(m_hModule, "XL_SetTrustedCaPem", XL_SetTrustedCaPem);
    Bind(m_hModule, "XL_QueryTaskMd5", XL_QueryTaskMd5);
    Bind(m_hModule, "XL_TakeTaskEvents", XL_TakeTaskEvents);
}

DownWrapper::~DownWrapper()
{
    // The library is freed only when it was loaded. Every bound pointer is dangling after this, so
    // the wrapper must not outlive its module.
    if (m_hModule)
        ::FreeLibrary(m_hModule);
}

// Null is allowed.
void ReleaseDownloadEngine(DownWrapper* wrapper)
{
    if (!wrapper)
        return;
    // The engine's worker must be gone before its code is unmapped.
    if (wrapper->XL_UnInit)
        wrapper->XL_UnInit();
    // The delete runs the destructor, which unloads the library once the engine has been
    // uninitialised.
    delete wrapper;
}
