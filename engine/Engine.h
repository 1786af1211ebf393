#pragma once
// The engine: one worker thread that runs every task's connections through one libcurl multi
// handle. Entry points hand their work to the worker and wait for it, so a task is only ever
// touched by that thread; status queries read what the worker last published.
#include <curl/curl.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include "engine/DownloadTask.h"
#include "engine/EngineApi.h"
#include "engine/EngineSettings.h"
#include "engine/FileWriter.h"
#include "engine/RateLimiter.h"
#include "engine/TaskEvents.h"

class Engine {
public:
    static Engine& Instance();

    bool Init();
    bool UnInit();

    EngineTaskHandle CreateTask(const TaskRequest& request);
    bool StartTask(EngineTaskHandle handle);
    bool StopTask(EngineTaskHandle handle);
    // Stops the task first: its partial data stays only with a record to continue it.
    bool DeleteTask(EngineTaskHandle handle);
    bool QueryTask(EngineTaskHandle handle, EngineTaskInfo& info);
    // The MD5 of a complete task's file, taken while it was written: waits up to waitMs for the
    // digest to reach the file's end. False for a task that isn't complete or has none.
    bool TaskDigest(EngineTaskHandle handle, DWORD waitMs, int64_t& length, std::string& hex);
    // Moves up to capacity of the task's events into events, oldest first; returns how many.
    uint32_t TakeEvents(EngineTaskHandle handle, EngineTaskEvent* events, uint32_t capacity);
    // Removes the partial data and record of that file unless a task holds them.
    bool DeletePartialData(const TaskRequest& request);

    void SetSpeedLimit(int64_t bytesPerSecond) { m_wantedRate = bytesPerSecond > 0 ? bytesPerSecond : 0; }
    EngineSettings& Settings() { return m_settings; }

private:
    Engine() = default;
    struct Command {
        std::function<bool()> work;
        bool done = false;
        bool result = false;
    };

    // Runs work on the worker and returns its result; false when the engine isn't running.
    bool Call(std::function<bool()> work);
    void WorkerLoop();
    void RunCommands();
    void HandleFinishedTransfers();
    void ReleasePausedTransfers();
    void Publish();
    long WaitMilliseconds() const;
    DownloadTask* Find(EngineTaskHandle handle);

    std::mutex m_lifeMutex;          // Init and UnInit
    std::mutex m_mutex;              // the fields below up to m_events
    std::condition_variable m_commandDone;
    std::deque<Command*> m_commands;
    bool m_running = false;
    bool m_stopping = false;
    std::map<EngineTaskHandle, TaskSnapshot> m_snapshots;
    // Handed over with the snapshots, so an event is never later than the state it led to.
    std::map<EngineTaskHandle, TaskEvents> m_events;

    CURLM* m_multi = nullptr;
    std::unique_ptr<FileWriter> m_writer;
    std::thread m_worker;
    EngineTaskHandle m_nextHandle = 1;

    // The worker's own.
    std::map<EngineTaskHandle, std::unique_ptr<DownloadTask>> m_tasks;
    RateLimiter m_limiter;
    int64_t m_appliedRate = 0;
    size_t m_releaseTurn = 0;
    int64_t m_lastPublishMs = 0;

    std::atomic<int64_t> m_wantedRate{0};
    EngineSettings m_settings;
};

int64_t EngineClockMs();
