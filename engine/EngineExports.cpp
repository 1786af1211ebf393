// The entry points of xldl.dll: thin, each hands its work to the engine.
#include <cwchar>
#include "engine/CurlOptions.h"
#include "engine/Engine.h"
#include "engine/EngineApi.h"
#include "engine/PrivateLink.h"

// Exported under their plain names by xldl.def.
#define XL_EXPORT extern "C"

namespace {
// A null pointer becomes an empty string, which the settings read as "none": no proxy, no user
// agent sent.
std::string TextOrEmpty(const wchar_t* text)
{
    return text ? Utf8FromWide(text) : std::string();
}

// Asks the server for the size without fetching the body.
bool QueryRemoteSize(const wchar_t* url, INT64& size)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    // Uses the same proxy, user agent and CA settings as task connections, taken from one snapshot
    // so a concurrent setter cannot mix old and new values.
    ApplyConnectionOptions(easy, RequestUrlFromWide(url), Engine::Instance().Settings().Snapshot());
    // A body-less request with a 60 s cap, so the size query never downloads the file or hangs
    // indefinitely.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 60L);
    bool known = false;
    if (curl_easy_perform(easy) == CURLE_OK) {
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl reports -1 when the server sends no length, so a 2xx reply without a length
        // still yields false and leaves size untouched.
        known = status >= 200 && status < 300 && length >= 0;
        if (known)
            size = length;
    }
    curl_easy_cleanup(easy);
    return known;
}
}  // namespace

XL_EXPORT BOOL XL_CALL XL_Init()
{
    return Engine::Instance().Init();
}

XL_EXPORT BOOL XL_CALL XL_UnInit()
{
    return Engine::Instance().UnInit();
}

XL_EXPORT EngineTaskHandle XL_CALL XL_CreateTask(const EngineTaskParam* param)
{
    // A null parameter block yields handle 0 without reaching the engine.
    return param ? Engine::Instance().CreateTask(ReadTaskRequest(*param)) : 0;
}

XL_EXPORT BOOL XL_CALL XL_DeleteTask(EngineTaskHandle task)
{
    return Engine::Instance().DeleteTask(task);
}

XL_EXPORT BOOL XL_CALL XL_StartTask(EngineTaskHandle task)
{
    return Engine::Instance().StartTask(task);
}

XL_EXPORT BOOL XL_CALL XL_StopTask(EngineTaskHandle task)
{
    return Engine::Instance().StopTask(task);
}

XL_EXPORT BOOL XL_CALL XL_ForceStopTask(EngineTaskHandle task)
{
    // Does the same as XL_StopTask.
    return Engine::Instance().StopTask(task);
}

XL_EXPORT BOOL XL_CALL XL_QueryTaskInfoEx(EngineTaskHandle task, EngineTaskInfo* info)
{
    return info && Engine::Instance().QueryTask(task, *info);
}

XL_EXPORT BOOL XL_CALL XL_QueryTaskInfo(EngineTaskHandle task, EngineTaskInfo* info)
{
    return XL_QueryTaskInfoEx(task, info);
}

XL_EXPORT BOOL XL_CALL XL_SetSpeedLimit(INT32 kilobytesPerSecond)
{
    // Kilobytes per second become bytes per second in 64 bits, e.g. 512 becomes 524288, so large
    // values cannot overflow the multiplication.
    Engine::Instance().SetSpeedLimit(static_cast<int64_t>(kilobytesPerSecond) * 1024);
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_SetUploadSpeedLimit(INT32, INT32)
{
    return TRUE;   // the engine uploads nothing
}

XL_EXPORT BOOL XL_CALL XL_DelTempFile(const EngineTaskParam* param)
{
    return param && Engine::Instance().DeletePartialData(ReadTaskRequest(*param));
}

XL_EXPORT BOOL XL_CALL XL_SetProxy(const wchar_t* proxyUrl)
{
    Engine::Instance().Settings().SetProxy(TextOrEmpty(proxyUrl));
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_SetUserAgent(const wchar_t* userAgent)
{
    Engine::Instance().Settings().SetUserAgent(TextOrEmpty(userAgent));
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_GetFileSizeWithUrl(const wchar_t* url, INT64* size)
{
    // Both pointers must be non-null; on any failure *size keeps its previous value.
    return url && size && QueryRemoteSize(url, *size);
}

XL_EXPORT BOOL XL_CALL XL_ParseThunderPrivateUrl(const wchar_t* privateUrl, wchar_t* url, INT32 urlCapacity)
{
    if (!privateUrl || !url || urlCapacity <= 0)
        return FALSE;
    const std::wstring link = DecodePrivateLink(privateUrl);
    // The buffer must also hold the terminating zero: a 20-character link needs urlCapacity of at
    // least 21.
    if (link.empty() || link.size() >= static_cast<size_t>(urlCapacity))
        return FALSE;
    // Copies size + 1 characters so the terminator comes along.
    wmemcpy(url, link.c_str(), link.size() + 1);
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_SetAdditionInfo(EngineTaskHandle, const wchar_t*)
{
    // Always FALSE; the handle and text are ignored.
    return FALSE;
}

XL_EXPORT BOOL XL_CALL XL_SetFileIdAndSize(EngineTaskHandle, const char*, INT64)
{
    return FALSE;
}

XL_EXPORT BOOL XL_CALL XL_SetTrustedCaPem(const char* pem, UINT32 length)
{
    // A null pointer or zero length clears the extra PEM, leaving only the Windows store trusted
    // for later connections.
    Engine::Instance().Settings().SetCaPem(pem && length ? std::string(pem, length) : std::string());
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_SetConnectionStallLimit(UINT32 milliseconds)
{
    // Zero restores the 10 s default through SetStallLimitMs.
    Engine::Instance().Settings().SetStallLimitMs(static_cast<int64_t>(milliseconds));
    return TRUE;
}

XL_EXPORT BOOL XL_CALL XL_QueryTaskMd5(EngineTaskHandle task, UINT32 waitMilliseconds, INT64* length, wchar_t* digest)
{
    int64_t size = 0;
    std::string hex;
    // On failure neither *length nor digest is written.
    if (!length || !digest || !Engine::Instance().TaskDigest(task, waitMilliseconds, size, hex))
        return FALSE;
    *length = size;
    // Each hex character is ASCII, so widening it character by character is exact; digest receives
    // hex.size() characters plus a terminating zero.
    for (size_t i = 0; i < hex.size(); ++i)
        digest[i] = static_cast<wchar_t>(hex[i]);
    digest[hex.size()] = 0;
    return TRUE;
}

XL_EXPORT UINT32 XL_CALL XL_TakeTaskEvents(EngineTaskHandle task, EngineTaskEvent* events, UINT32 capacity)
{
    // A null buffer or zero capacity returns 0 without asking the engine, so no events are taken.
    return events && capacity ? Engine::Instance().TakeEvents(task, events, capacity) : 0;
}
