#pragma once
// One download: its partial file, its segments and the connections fetching them. Lives on
// the engine's worker thread; other threads see it only through Snapshot().
#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>
#include "engine/EngineApi.h"
#include "engine/EngineSettings.h"
#include "engine/FileWriter.h"
#include "engine/PrefixDigest.h"
#include "engine/RateLimiter.h"
#include "engine/SegmentPlan.h"
#include "engine/SpeedMeter.h"
#include "engine/TaskFile.h"
#include "engine/Transfer.h"

// What a caller asked for, copied out of its task block.
struct TaskRequest {
    std::wstring url;
    std::wstring folder;
    std::wstring fileName;
    bool plainRedirectAllowed = false;
};

// A task block's text fields, or empty texts for fields without a terminator in their room.
TaskRequest ReadTaskRequest(const EngineTaskParam& param);

struct TaskSnapshot {
    INT32 state = EngineStatePaused;
    INT32 failure = EngineFailureNone;
    INT32 httpStatus = 0;
    int64_t total = 0;
    int64_t done = 0;
    int64_t speed = 0;
    int connections = 0;
    std::wstring fileName;
    std::shared_ptr<PrefixDigest> digest;   // of the finished file, once the task is complete
};

void FillTaskInfo(const TaskSnapshot& snapshot, EngineTaskInfo& info);

class DownloadTask {
public:
    DownloadTask(const TaskRequest& request, CURLM* multi, RateLimiter& limiter, FileWriter& writer,
                 const EngineSettings& settings);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    void Start(int64_t nowMs);
    // Pauses: every connection is closed and the resume record written before this returns.
    void Stop();
    // Housekeeping between two rounds of the worker: new connections, retries, records, speed.
    void Pump(int64_t nowMs);
    // How long the worker may wait for the sockets before this task's next decision is due
    // (-1: nothing is due).
    int64_t MillisecondsUntilDue(int64_t nowMs) const;
    void OnTransferDone(Transfer& transfer, CURLcode result, int64_t nowMs);
    size_t OnBody(Transfer& transfer, const char* data, size_t length);
    // Transfers held back by the speed limit.
    void CollectPaused(std::vector<Transfer*>& paused);

    TaskSnapshot Snapshot() const;
    const std::wstring& FinalPath() const { return m_finalPath; }
    // The events since the last call, oldest first (appended to events).
    void TakeNewEvents(std::vector<EngineTaskEvent>& events);
    bool HasNewEvents() const { return !m_newEvents.empty(); }

private:
    enum class Phase { Created, Probing, Running, Paused, Failed, Complete };

    // Why the request can't be started, or null when it can.
    const wchar_t* RequestProblem() const;
    void BeginFresh();
    void TruncateFile();
    // A digest that starts over from the partial file's first byte.
    void StartDigest();
    // Waits for the queued writes; false when one of them failed.
    bool WritesLanded();
    void LaunchProbe(int64_t nowMs);
    // Cuts the file into pieces for more connections once the first one alone proves slow.
    void DecideSplit(int64_t nowMs);
    void FillConnections(int64_t nowMs);
    void Launch(int segment, const RangeRequest& request, int64_t rangeEnd, const std::string& ifRange,
                int64_t nowMs);
    bool Judge(Transfer& transfer);
    EngineFailure CheckRoomForTheRest() const;
    // what: how the connection ended, in words, for the event.
    void AfterNetworkFailure(Transfer& transfer, EngineEventKind kind, const std::wstring& what, int64_t nowMs);
    void AfterRefusal(Transfer& transfer, int64_t nowMs);
    void DropStalledConnections(int64_t nowMs);
    // Hands the transfer's gathered bytes to the writer; returns the task's write failure so far.
    EngineFailure Flush(Transfer& transfer);
    void DropTransfers();
    void Remove(Transfer& transfer);
    void SaveRecord();
    void ReleaseFile();
    void Finish();
    // why: in words, for the task's last event.
    void Fail(EngineFailure failure, const std::wstring& why, long httpStatus = 0, DWORD systemError = 0);
    // The failure of the writes so far, with its words and the system's error.
    void FailOnWrite(const wchar_t* why);
    // One event of this task; connection: the number of the one it concerns, or 0 for the task.
    void Note(EngineEventKind kind, int connection, const std::wstring& text, long httpStatus = 0,
              DWORD systemError = 0);

    TaskRequest m_request;
    std::wstring m_finalPath;
    CURLM* m_multi;
    RateLimiter& m_limiter;
    FileWriter& m_writer;
    const EngineSettings& m_settings;
    WriteStatus m_writeStatus;

    Phase m_phase = Phase::Created;
    EngineFailure m_failure = EngineFailureNone;
    long m_httpStatus = 0;

    TaskFile m_file;
    bool m_holdsPartialFile = false;   // opened by this task and not yet released or published
    std::vector<Segment> m_segments;
    std::shared_ptr<PrefixDigest> m_digest;   // of the bytes written so far, from the front
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    std::string m_originalUrl;     // as requested
    std::string m_url;             // after redirects, once the first answer came
    std::string m_validator;
    int64_t m_total = -1;
    bool m_rangesHonoured = true;
    bool m_plainGetProbe = false;
    int m_connectionCap = 0;
    bool m_splitDecided = false;   // the file is cut into pieces (or was found cut)
    int64_t m_windowStartMs = 0;   // the first connection's speed is measured from here
    int m_windowsWatched = 0;
    int64_t m_windowStartBytes = 0;
    int m_restarts = 0;
    int m_wholeFileRestarts = 0;
    int64_t m_retryAtMs = 0;
    int64_t m_lastSaveMs = 0;
    int64_t m_received = 0;
    SpeedMeter m_speed;
    int m_connectionsOpened = 0;
    std::vector<EngineTaskEvent> m_newEvents;
};
