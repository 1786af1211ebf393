#pragma once
// The download engine's interface, shared by xldl.dll and the program that loads it.
//
// Calling convention: every entry point is __stdcall and exported under its plain name
// (xldl.def), as the engine that this one replaces did; a caller binds them by name with
// GetProcAddress.
//
// The two blocks are byte-packed and their offsets are fixed: the program fills a task block
// and reads a status record of exactly these layouts.
#include <windows.h>
#include <cstddef>
#include <cstdint>

#define XL_CALL __stdcall

// Names handed out by XL_CreateTask; 0 is never a task. Not a kernel handle: a number that is
// never reused within one load of the engine, so a deleted task can't be confused with a new one.
typedef UINT32 EngineTaskHandle;

enum EngineTaskState : INT32 {
    EngineStateError = 1,
    EngineStatePaused = 2,
    EngineStateDownloading = 3,
    EngineStateComplete = 4,
    EngineStateStartPending = 5,
};

// Failure codes of a task in state 1. Code 1 is the one callers treat apart; 6 and 64 are
// left unused because the download pages use them for their own reasons.
enum EngineFailure : INT32 {
    EngineFailureNone = 0,
    EngineFailureDiskFull = 1,        // disk full, or a file too large for the volume's file system
    EngineFailureBadTask = 2,         // empty or unsupported link, missing folder, unusable name
    EngineFailureConnection = 3,      // name lookup, connection, transfer or redirect failed
    EngineFailureHttpStatus = 4,      // the server answered 4xx/5xx (status in nHttpStatus)
    EngineFailureCertificate = 5,     // TLS certificate or host name refused
    EngineFailureFileAccess = 7,      // the temporary or final file couldn't be written or renamed
};

#pragma pack(push, 1)

// A download request. Everything the program doesn't set stays zero.
struct EngineTaskParam {
    INT32 nReserved0;
    wchar_t szTaskUrl[2084];          // zero-terminated
    wchar_t szReserved1[2084];
    wchar_t szReserved2[4096];
    wchar_t szFilename[260];          // name to save as, without a folder
    wchar_t szReserved3[260];
    wchar_t szSavePath[260];          // existing folder
    UINT32 hReserved4;
    INT32 nPlainRedirectAllowed;      // ours: nonzero lets an https link be redirected to http; the
                                      // program sets it only for a file whose MD5 it checks
                                      // afterwards (the engine's other links keep https)
    wchar_t szReserved6[64];
    wchar_t szReserved7[64];
    INT32 nReserved8;
    INT32 nCallerWordA;               // the program sets 5; the engine reads neither word
    INT32 nReserved9;
    INT32 nCallerWordB;               // the program sets 1
    UINT32 dwReserved10[2048];
};

// A task's status, filled by XL_QueryTaskInfoEx.
struct EngineTaskInfo {
    INT32 stat;                       // EngineTaskState
    INT32 failCode;                   // EngineFailure, when stat is 1
    wchar_t szFilename[260];          // the name the finished file has in the save folder
    wchar_t szReserved0[260];
    INT64 nTotalSize;                 // 0 while unknown
    INT64 nTotalDownload;
    float fPercent;                   // 0.0 to 1.0; 0 while the size is unknown
    INT32 nHttpStatus;                // last HTTP status that failed the task, else 0
    INT32 nConnections;               // connections receiving data now
    BYTE byReserved1[76];
    INT32 nSpeed;                     // bytes per second over the last second or so
    BYTE byReserved2[273];
};

// Ours: what befell a task's connections on the way, for the program's log. Outcomes are named
// here; the words of each are in the event's text, which never holds an address (links and
// hosts are deployment data, not log data).
enum EngineEventKind : INT32 {
    EngineEventConnectionBroke = 1,    // a connection ended before its range was whole; the text
                                       // says whether the range is fetched again
    EngineEventConnectionStalled = 2,  // a connection received nothing for the stall limit: dropped
    EngineEventRangeRefused = 3,       // the server refused a request for a range (nHttpStatus)
    EngineEventWholeFileAgain = 4,     // the server takes no ranges: the file starts again at byte 0
    EngineEventStartedAfresh = 5,      // the data held is not the server's file any more: dropped
    EngineEventGaveUp = 6,             // the task failed (failure); the last event of a failed task
    EngineEventEventsDropped = 7,      // older events that were not taken in time are gone
};

struct EngineTaskEvent {
    INT32 kind;                       // EngineEventKind
    INT32 connection;                 // 1, 2, ... in the order the task opened them; 0: the task
    INT32 failure;                    // EngineFailure, for EngineEventGaveUp
    INT32 httpStatus;                 // the status that refused, else 0
    UINT32 systemError;               // the system's error code behind it, else 0
    wchar_t text[240];                // what happened and what follows, in words; zero-terminated
};

#pragma pack(pop)

static_assert(sizeof(EngineTaskParam) == 26564, "task block size");
static_assert(offsetof(EngineTaskParam, szTaskUrl) == 4, "task URL");
static_assert(offsetof(EngineTaskParam, szFilename) == 16532, "task file name");
static_assert(offsetof(EngineTaskParam, szSavePath) == 17572, "task save folder");
static_assert(offsetof(EngineTaskParam, nPlainRedirectAllowed) == 18096, "plain redirect allowed (ours)");
static_assert(offsetof(EngineTaskParam, nCallerWordA) == 18360, "task word set to 5");
static_assert(offsetof(EngineTaskParam, nCallerWordB) == 18368, "task word set to 1");

static_assert(sizeof(EngineTaskInfo) == 1429, "status record size");
static_assert(offsetof(EngineTaskInfo, failCode) == 4, "failure code");
static_assert(offsetof(EngineTaskInfo, szFilename) == 8, "reported file name");
static_assert(offsetof(EngineTaskInfo, nTotalSize) == 1048, "total size");
static_assert(offsetof(EngineTaskInfo, nTotalDownload) == 1056, "bytes done");
static_assert(offsetof(EngineTaskInfo, fPercent) == 1064, "fraction");
static_assert(offsetof(EngineTaskInfo, nHttpStatus) == 1068, "HTTP status (ours)");
static_assert(offsetof(EngineTaskInfo, nConnections) == 1072, "connections (ours)");
static_assert(offsetof(EngineTaskInfo, nSpeed) == 1152, "speed");

static_assert(sizeof(EngineTaskEvent) == 500, "event size");

// The entry points, in the order the program binds them. BOOL results: nonzero = done.
typedef BOOL(XL_CALL* XL_Init_t)();                                        // start the engine
typedef BOOL(XL_CALL* XL_UnInit_t)();                                      // stop it; harmless twice
typedef EngineTaskHandle(XL_CALL* XL_CreateTask_t)(const EngineTaskParam*); // 0 when not initialised
typedef BOOL(XL_CALL* XL_DeleteTask_t)(EngineTaskHandle);                  // stops and forgets; see below
typedef BOOL(XL_CALL* XL_StartTask_t)(EngineTaskHandle);                   // start, or continue after a stop
typedef BOOL(XL_CALL* XL_StopTask_t)(EngineTaskHandle);                    // same as XL_ForceStopTask
typedef BOOL(XL_CALL* XL_ForceStopTask_t)(EngineTaskHandle);               // pause; no write follows the return
typedef BOOL(XL_CALL* XL_QueryTaskInfo_t)(EngineTaskHandle, EngineTaskInfo*); // same as XL_QueryTaskInfoEx
typedef BOOL(XL_CALL* XL_QueryTaskInfoEx_t)(EngineTaskHandle, EngineTaskInfo*);
typedef BOOL(XL_CALL* XL_SetSpeedLimit_t)(INT32 kilobytesPerSecond);       // all tasks together; <= 0 none
typedef BOOL(XL_CALL* XL_SetUploadSpeedLimit_t)(INT32 tcpKilobytesPerSecond, INT32 otherKilobytesPerSecond); // nothing is uploaded
typedef BOOL(XL_CALL* XL_DelTempFile_t)(const EngineTaskParam*);           // partial data of that file, when no task holds it
typedef BOOL(XL_CALL* XL_SetProxy_t)(const wchar_t* proxyUrl);             // "http://host:port"; null or "" for none
typedef BOOL(XL_CALL* XL_SetUserAgent_t)(const wchar_t* userAgent);        // null or "" for none
typedef BOOL(XL_CALL* XL_GetFileSizeWithUrl_t)(const wchar_t* url, INT64* size); // asks the server; blocks
typedef BOOL(XL_CALL* XL_ParseThunderPrivateUrl_t)(const wchar_t* privateUrl, wchar_t* url, INT32 urlCapacity);
typedef BOOL(XL_CALL* XL_SetAdditionInfo_t)(EngineTaskHandle, const wchar_t* info); // not supported: FALSE
typedef BOOL(XL_CALL* XL_SetFileIdAndSize_t)(EngineTaskHandle, const char* fileId, INT64 size); // not supported: FALSE

// Partial data ("<name>.vxdl" in the save folder) is kept only together with its resume record
// ("<name>.vxdl.cfg"). When a task stops, fails or is deleted, both stay when the data can be
// continued: a later task for the same file continues it, from the same link or from any link
// whose server confirms the record's ETag or Last-Modified. Both go when it can't (a server
// without ranges, nothing received yet). XL_DelTempFile removes both.

// Ours, beyond the eighteen: CA certificates (PEM text, any number) that the engine trusts in
// addition to Windows' store, for every connection opened from then on. Null or 0 clears them.
typedef BOOL(XL_CALL* XL_SetTrustedCaPem_t)(const char* pem, UINT32 length);
// Ours: how long a connection may receive nothing before it is dropped and its range fetched
// again (default 10 s); 0 restores the default. For tests, which can't wait that long.
typedef BOOL(XL_CALL* XL_SetConnectionStallLimit_t)(UINT32 milliseconds);
// Ours: the MD5 of a complete task's file, taken while the file was written, as 32 upper-case
// hex digits into digest (room for 33), and the byte count it covers into length. Waits up to
// waitMilliseconds for the digest to reach the end of the file. FALSE for a task that isn't
// complete, or when the digest could not follow the file (the caller then reads the file).
typedef BOOL(XL_CALL* XL_QueryTaskMd5_t)(EngineTaskHandle task, UINT32 waitMilliseconds, INT64* length,
                                         wchar_t* digest);
// Ours: moves up to capacity of the task's events, oldest first, into events and returns how many.
// The engine keeps the newest few dozen of each task until they are taken (an event in place of
// the ones dropped says so) and forgets them with the task. A failed task's events are all there
// once a query shows it in state 1. 0 for an unknown task.
typedef UINT32(XL_CALL* XL_TakeTaskEvents_t)(EngineTaskHandle task, EngineTaskEvent* events, UINT32 capacity);
