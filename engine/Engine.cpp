#include "engine/Engine.h"
#include <algorithm>
#include "engine/ResumeRecord.h"
#include "engine/TlsReadBuffer.h"

namespace {
// Housekeeping (speed samples, records, new connections) needs a round at least this often.
const long kLongestWaitMs = 100;
// Status is read once a second; fresher than this is wasted work.
const int64_t kPublishEveryMs = 50;
// A round of the worker that received this much goes on without waiting on the sockets.
const int64_t kBusyRoundBytes = 1024 * 1024;
const int64_t kStreamingRoundBytes = 256 * 1024;
}  // namespace

int64_t EngineClockMs()
{
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart * 1000 / frequency.QuadPart;
}

Engine& Engine::Instance()
{
    // Never destroyed: at unload time a destructor would run under the loader lock.
    static Engine* engine = new Engine();
    return *engine;
}

bool Engine::Init()
{
    std::lock_guard<std::mutex> life(m_lifeMutex);
    if (m_running)
        return true;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return false;
    m_multi = curl_multi_init();
    if (!m_multi) {
        curl_global_cleanup();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        m_stopping = false;
    }
    m_appliedRate = -1;
    m_writer = std::make_unique<FileWriter>();
    m_worker = std::thread(&Engine::WorkerLoop, this);
    return true;
}

bool Engine::UnInit()
{
    std::lock_guard<std::mutex> life(m_lifeMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return true;
        m_stopping = true;
        curl_multi_wakeup(m_multi);
    }
    m_worker.join();
    m_writer.reset();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
    curl_global_cleanup();
    return true;
}

bool Engine::Call(std::function<bool()> work)
{
    Command command;
    command.work = std::move(work);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running || m_stopping)
        return false;
    m_commands.push_back(&command);
    // Under the lock: the multi handle outlives m_running, which only the worker clears.
    curl_multi_wakeup(m_multi);
    m_commandDone.wait(lock, [&] { return command.done; });
    return command.result;
}

DownloadTask* Engine::Find(EngineTaskHandle handle)
{
    auto found = m_tasks.find(handle);
    return found == m_tasks.end() ? nullptr : found->second.get();
}

EngineTaskHandle Engine::CreateTask(const TaskRequest& request)
{
    EngineTaskHandle handle = 0;
    Call([&] {
        handle = m_nextHandle++;
        m_tasks[handle] = std::make_unique<DownloadTask>(request, m_multi, m_limiter, *m_writer, m_settings);
        return true;
    });
    return handle;
}

bool Engine::StartTask(EngineTaskHandle handle)
{
    const bool found = Call([&] {
        DownloadTask* task = Find(handle);
        if (task)
            task->Start(EngineClockMs());
        return task != nullptr;
    });
    return found;
}

bool Engine::StopTask(EngineTaskHandle handle)
{
    const bool found = Call([&] {
        DownloadTask* task = Find(handle);
        if (task)
            task->Stop();
        return task != nullptr;
    });
    return found;
}

bool Engine::DeleteTask(EngineTaskHandle handle)
{
    return Call([&] { return m_tasks.erase(handle) > 0; });
}

bool Engine::QueryTask(EngineTaskHandle handle, EngineTaskInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_snapshots.find(handle);
    if (!m_running || found == m_snapshots.end())
        return false;
    FillTaskInfo(found->second, info);
    return true;
}

uint32_t Engine::TakeEvents(EngineTaskHandle handle, EngineTaskEvent* events, uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_events.find(handle);
    return found == m_events.end() ? 0 : found->second.Take(events, capacity);
}

bool Engine::TaskDigest(EngineTaskHandle handle, DWORD waitMs, int64_t& length, std::string& hex)
{
    std::shared_ptr<PrefixDigest> digest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_snapshots.find(handle);
        if (!m_running || found == m_snapshots.end() || found->second.state != EngineStateComplete)
            return false;
        digest = found->second.digest;
        length = found->second.total;
    }
    return digest && digest->DigestOf(length, waitMs, hex);
}

bool Engine::DeletePartialData(const TaskRequest& request)
{
    if (request.folder.empty() || request.fileName.empty() ||
        request.fileName.find_first_of(L"\\/:") != std::wstring::npos)
        return false;
    const std::wstring finalPath = request.folder + L"\\" + request.fileName;
    auto remove = [finalPath] {
        ::DeleteFileW(ResumeRecordPath(finalPath).c_str());
        const BOOL removed = ::DeleteFileW(PartialDataPath(finalPath).c_str());
        return removed || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    };
    bool held = false;
    const bool ran = Call([&] {
        for (auto& entry : m_tasks)
            if (lstrcmpiW(entry.second->FinalPath().c_str(), finalPath.c_str()) == 0)
                held = true;
        return held ? false : remove();
    });
    if (held)
        return false;
    // With the engine stopped no task can hold the file.
    return ran || remove();
}

void Engine::WorkerLoop()
{
    int64_t receivedBefore = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                break;
        }
        RunCommands();

        const int64_t wanted = m_wantedRate;
        if (wanted != m_appliedRate) {
            m_appliedRate = wanted;
            m_limiter.SetRate(wanted, EngineClockMs());
        }
        m_limiter.Refill(EngineClockMs());
        ReleasePausedTransfers();

        int running = 0;
        StartTlsReadRound();
        curl_multi_perform(m_multi, &running);
        HandleFinishedTransfers();
        const int64_t now = EngineClockMs();
        for (auto& entry : m_tasks)
            entry.second->Pump(now);
        // A task that ended (or otherwise changed state) is told at once, not with the next
        // periodic publish, which an idle worker may reach only after its longest wait.
        bool stateChanged = false;
        int64_t received = 0;
        for (auto& entry : m_tasks) {
            const TaskSnapshot snapshot = entry.second->Snapshot();
            auto published = m_snapshots.find(entry.first);
            stateChanged = stateChanged || published == m_snapshots.end() ||
                           published->second.state != snapshot.state || entry.second->HasNewEvents();
            received += snapshot.done;
        }
        if (stateChanged || now - m_lastPublishMs >= kPublishEveryMs) {
            m_lastPublishMs = now;
            Publish();
        }

        // After a round that brought much, more is waiting: straight on. The wait costs a
        // dozen calls into Wine's server for every socket, a quarter of a fast download's time.
        // After a round of a fast stream that emptied its sockets, a millisecond's pause costs no
        // call and lets the next round's receive calls take large pieces instead of a few bytes.
        const int64_t brought = received - receivedBefore;
        receivedBefore = received;
        if (brought >= kStreamingRoundBytes && brought < kBusyRoundBytes)
            ::Sleep(1);
        else if (brought < kStreamingRoundBytes)
            curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(WaitMilliseconds()), nullptr);
    }

    // Paused on the way out, so every partial file keeps a record to resume from.
    RunCommands();
    m_tasks.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_snapshots.clear();
    m_events.clear();
    for (Command* command : m_commands) {
        command->done = true;
        command->result = false;
    }
    m_commands.clear();
    m_commandDone.notify_all();
}

void Engine::RunCommands()
{
    std::deque<Command*> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_commands);
    }
    if (batch.empty())
        return;
    for (Command* command : batch)
        command->result = command->work();
    // A query right after a call sees what the call did.
    Publish();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Command* command : batch)
        command->done = true;
    m_commandDone.notify_all();
}

void Engine::HandleFinishedTransfers()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = Transfer::FromEasy(message->easy_handle);
        const CURLcode result = message->data.result;
        // The message belongs to the multi handle until the transfer is removed.
        transfer->Task().OnTransferDone(*transfer, result, EngineClockMs());
    }
}

void Engine::ReleasePausedTransfers()
{
    std::vector<Transfer*> paused;
    for (auto& entry : m_tasks)
        entry.second->CollectPaused(paused);
    if (paused.empty())
        return;
    // Take turns, so no connection always comes first to a fresh budget.
    const size_t first = m_releaseTurn++ % paused.size();
    for (size_t i = 0; i < paused.size() && m_limiter.MayReceive(); ++i) {
        Transfer* transfer = paused[(first + i) % paused.size()];
        transfer->paused = false;
        curl_easy_pause(transfer->Easy(), CURLPAUSE_CONT);
    }
}

long Engine::WaitMilliseconds() const
{
    long wait = kLongestWaitMs;
    if (m_limiter.Limited() && !m_limiter.MayReceive())
        wait = std::clamp<long>(static_cast<long>(m_limiter.MillisecondsUntilBudget()), 1, kLongestWaitMs);
    const int64_t now = EngineClockMs();
    for (const auto& entry : m_tasks) {
        const int64_t due = entry.second->MillisecondsUntilDue(now);
        if (due >= 0)
            wait = std::min<long>(wait, static_cast<long>(due) + 1);
    }
    return wait;
}

void Engine::Publish()
{
    std::map<EngineTaskHandle, TaskSnapshot> snapshots;
    std::vector<std::pair<EngineTaskHandle, EngineTaskEvent>> events;
    std::vector<EngineTaskEvent> taskEvents;
    for (auto& entry : m_tasks) {
        snapshots[entry.first] = entry.second->Snapshot();
        entry.second->TakeNewEvents(taskEvents);
        for (const EngineTaskEvent& event : taskEvents)
            events.emplace_back(entry.first, event);
        taskEvents.clear();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_snapshots.swap(snapshots);
    for (const auto& event : events)
        m_events[event.first].Add(event.second);
    // A deleted task's events go with it.
    for (auto queue = m_events.begin(); queue != m_events.end();)
        queue = m_tasks.count(queue->first) ? std::next(queue) : m_events.erase(queue);
}
