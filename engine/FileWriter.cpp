#include "engine/FileWriter.h"
#include "engine/PrefixDigest.h"
#include "engine/TaskFile.h"

namespace {
// Enough to keep the disk busy while the network delivers; little enough for the memory goal.
const size_t kMostQueuedBytes = 8 * 1024 * 1024;
// Spare buffers save allocating (and under Wine mapping and zeroing) one for every write.
const size_t kMostSpareBytes = 8 * 1024 * 1024;
}  // namespace

FileWriter::FileWriter() : m_thread(&FileWriter::Run, this) {}

FileWriter::~FileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FileWriter::Write(TaskFile& file, int64_t offset, std::string&& bytes, WriteStatus& status,
                       std::shared_ptr<PrefixDigest> digest)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queuedBytes < kMostQueuedBytes; });
    m_queuedBytes += bytes.size();
    m_jobs.push_back(Job{&file, offset, std::move(bytes), &status, std::move(digest)});
    m_changed.notify_all();
}

void FileWriter::Drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
}

std::string FileWriter::TakeBuffer(size_t capacity)
{
    std::string buffer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spareBuffers.empty()) {
            buffer.swap(m_spareBuffers.back());
            m_spareBuffers.pop_back();
            m_spareBytes -= buffer.capacity();
        }
    }
    buffer.clear();
    buffer.reserve(capacity);
    return buffer;
}

void FileWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        // After a failure the task's data is no longer whole: skip its later writes.
        if (job.status->failure == EngineFailureNone) {
            const EngineFailure written = job.file->WriteAt(job.offset, job.bytes.data(), job.bytes.size());
            if (written != EngineFailureNone) {
                job.status->systemError = ::GetLastError();
                job.status->failure = written;
            }
            else if (job.digest)
                job.digest->Landed(job.offset, static_cast<int64_t>(job.bytes.size()));
        }
        job.digest.reset();   // the task's last reference may go with it: outside the lock
        lock.lock();
        m_busy = false;
        m_queuedBytes -= job.bytes.size();
        if (m_spareBytes + job.bytes.capacity() <= kMostSpareBytes) {
            m_spareBytes += job.bytes.capacity();
            m_spareBuffers.push_back(std::move(job.bytes));
        }
        m_changed.notify_all();
    }
}
