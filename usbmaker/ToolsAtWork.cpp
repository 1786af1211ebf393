#include "usbmaker/ToolsAtWork.h"
#include <algorithm>
#include <mutex>
#include <vector>
#include "usbmaker/ToolsAtWorkRecord.h"

namespace {
std::mutex g_lock;
std::vector<HANDLE> g_processes;
// The tool kept last and its exit code once read.
HANDLE g_lastKept = nullptr;
int g_lastExitCode = STILL_ACTIVE;
// How often a wait looks again.
const DWORD kWaitStepMs = 50;

// Lets go of every tool that has ended; whether one still runs. Called with the lock held.
bool PruneEnded()
{
    for (size_t i = 0; i < g_processes.size();) {
        const HANDLE process = g_processes[i];
        if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            ++i;
            continue;
        }
        if (process == g_lastKept) {
            DWORD code = 0;
            g_lastExitCode = ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -2;
            g_lastKept = nullptr;
        }
        ::CloseHandle(process);
        g_processes.erase(g_processes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return !g_processes.empty();
}

// Whether a kept tool still runs, with the process ids of those that do.
bool KeptToolsRun(std::vector<DWORD>* processIds = nullptr)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const bool running = PruneEnded();
    if (processIds) {
        for (HANDLE process : g_processes)
            processIds->push_back(::GetProcessId(process));
    }
    return running;
}
}  // namespace

void KeepToolAtWork(HANDLE process)
{
    if (!process)
        return;
    // This run may end before the tool does: the next one must know of it.
    RecordToolAtWork(process);
    std::lock_guard<std::mutex> lock(g_lock);
    g_processes.push_back(process);
    g_lastKept = process;
    g_lastExitCode = STILL_ACTIVE;
}

bool IsToolAtWork()
{
    // Every tool this run keeps is in its own list; what else the record names is an earlier run's.
    return KeptToolsRun() || !RecordedToolsAtWork().empty();
}

int WaitForToolsAtWork(const std::function<bool()>& stop)
{
    while (IsToolAtWork()) {
        if (stop && stop())
            return STILL_ACTIVE;
        ::Sleep(kWaitStepMs);
    }
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lastExitCode;
}

bool IsToolOfEarlierRunAtWork()
{
    std::vector<DWORD> kept;
    KeptToolsRun(&kept);
    for (const RecordedTool& tool : RecordedToolsAtWork()) {
        if (std::find(kept.begin(), kept.end(), tool.processId) == kept.end())
            return true;
    }
    return false;
}

bool WaitForToolsOfEarlierRuns(const std::function<bool()>& stop)
{
    while (IsToolOfEarlierRunAtWork()) {
        if (stop && stop())
            return false;
        ::Sleep(kWaitStepMs);
    }
    return true;
}
