#include "usbmaker/ToolsAtWork.h"
#include <mutex>
#include <vector>

namespace {
std::mutex g_lock;
std::vector<HANDLE> g_processes;
// The tool kept last and its exit code once read.
HANDLE g_lastKept = nullptr;
int g_lastExitCode = STILL_ACTIVE;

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
}  // namespace

void KeepToolAtWork(HANDLE process)
{
    if (!process)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    g_processes.push_back(process);
    g_lastKept = process;
    g_lastExitCode = STILL_ACTIVE;
}

bool IsToolAtWork()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return PruneEnded();
}

int WaitForToolsAtWork(const std::function<bool()>& stop)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (!PruneEnded())
                return g_lastExitCode;
        }
        if (stop && stop())
            return STILL_ACTIVE;
        ::Sleep(50);
    }
}
