#pragma once
// Writes received data to the partial files on a thread of its own, so the network and the
// disk work at the same time instead of taking turns.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "engine/EngineApi.h"

class PrefixDigest;
class TaskFile;

// A task's view of its writes: the first failure, if any, and the system's error behind it
// (set before the failure, so whoever sees the failure sees its error).
struct WriteStatus {
    std::atomic<INT32> failure{EngineFailureNone};
    std::atomic<DWORD> systemError{0};
};

class FileWriter {
public:
    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Queues the bytes for file at offset; waits while too much is queued already, so a slow
    // disk slows the download instead of filling memory. digest, when given, hears of the bytes
    // once they are written.
    void Write(TaskFile& file, int64_t offset, std::string&& bytes, WriteStatus& status,
               std::shared_ptr<PrefixDigest> digest = nullptr);
    // Returns once everything queued so far is on its way to the disk (written or failed).
    void Drain();
    // An empty buffer for the next bytes, reused from an earlier write when there is one:
    // fresh memory for every chunk costs more than the copying (page faults).
    std::string TakeBuffer(size_t capacity);

private:
    struct Job {
        TaskFile* file;
        int64_t offset;
        std::string bytes;
        WriteStatus* status;
        std::shared_ptr<PrefixDigest> digest;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::deque<std::string> m_spareBuffers;
    size_t m_spareBytes = 0;           // the capacity they hold
    size_t m_queuedBytes = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
