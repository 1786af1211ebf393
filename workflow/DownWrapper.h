#pragma once
// The loaded download engine: its library and its entry points, bound by name. An entry point
// that the library lacks stays null, and every caller tests a pointer before calling it.
#include <windows.h>
#include "engine/EngineApi.h"

class DownWrapper {
public:
    // Loads the library. A library that can't be loaded (not unpacked yet, damaged) is reported
    // by IsLoaded(), not by an exception: the callers are built for a failed start, not a throw.
    explicit DownWrapper(LPCWSTR libraryPath);
    virtual ~DownWrapper();
    DownWrapper(const DownWrapper&) = delete;
    DownWrapper& operator=(const DownWrapper&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }

    HMODULE m_hModule = nullptr;
    XL_Init_t XL_Init = nullptr;
    XL_UnInit_t XL_UnInit = nullptr;
    XL_CreateTask_t XL_CreateTask = nullptr;
    XL_DeleteTask_t XL_DeleteTask = nullptr;
    XL_StartTask_t XL_StartTask = nullptr;
    XL_StopTask_t XL_StopTask = nullptr;
    XL_ForceStopTask_t XL_ForceStopTask = nullptr;
    XL_QueryTaskInfo_t XL_QueryTaskInfo = nullptr;
    XL_QueryTaskInfoEx_t XL_QueryTaskInfoEx = nullptr;
    XL_SetSpeedLimit_t XL_SetSpeedLimit = nullptr;
    XL_SetUploadSpeedLimit_t XL_SetUploadSpeedLimit = nullptr;
    XL_DelTempFile_t XL_DelTempFile = nullptr;
    XL_SetProxy_t XL_SetProxy = nullptr;
    XL_SetUserAgent_t XL_SetUserAgent = nullptr;
    XL_GetFileSizeWithUrl_t XL_GetFileSizeWithUrl = nullptr;
    XL_ParseThunderPrivateUrl_t XL_ParseThunderPrivateUrl = nullptr;
    XL_SetAdditionInfo_t XL_SetAdditionInfo = nullptr;
    XL_SetFileIdAndSize_t XL_SetFileIdAndSize = nullptr;
    // Ours, beyond the eighteen: only our engine has them.
    XL_SetTrustedCaPem_t XL_SetTrustedCaPem = nullptr;
    XL_QueryTaskMd5_t XL_QueryTaskMd5 = nullptr;
    XL_TakeTaskEvents_t XL_TakeTaskEvents = nullptr;
};

// ReleaseDownloadEngine (app/StartupSeams.h) ends a binding: XL_UnInit, then the wrapper.
