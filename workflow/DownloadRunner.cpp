#include "workflow/DownloadRunner.h"
#include <process.h>
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/util/FileUtil.h"
#include "classlib/SystemErrorText.h"
#include "workflow/DownWrapper.h"
#include "workflow/FileVerification.h"
#include "workflow/VerificationPaths.h"

namespace {
const wchar_t kReasonDiskFull[] = L"磁盘空间不足或者分区格式不对";
const wchar_t kReasonNoLinkLeft[] = L"已无可用的下载链接";

struct StepArguments {
    CDownloadRunner* runner;
    unsigned run;
    WPARAM wParam;
    LPARAM lParam;
};

struct MonitorArguments {
    CDownloadRunner* runner;
    unsigned run;
    unsigned generation;
    EngineTaskHandle engineTask;
    int index;
};

// Milliseconds since a performance-counter reading, for the log's overhead figures.
double MillisecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Copies text into a fixed field of the task block; FALSE, with nothing copied past the field,
// when the text and its terminator don't fit.
template <size_t Capacity>
BOOL CopyField(wchar_t (&field)[Capacity], const CString& text)
{
    if (static_cast<size_t>(text.GetLength()) >= Capacity)
        return FALSE;
    ::lstrcpynW(field, text, static_cast<int>(Capacity));
    return TRUE;
}

// The engine names the finished file; a name that would leave the save folder is refused.
bool IsPlainFileName(const wchar_t* name)
{
    if (!name[0] || ::lstrcmpW(name, L".") == 0 || ::lstrcmpW(name, L"..") == 0)
        return false;
    for (const wchar_t* c = name; *c; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':')
            return false;
    }
    return true;
}
}  // namespace

LinkWatch::Verdict LinkWatch::Pass(int state, INT32 speed, bool linkLeft)
{
    Verdict verdict = kKeepWatching;
    if (state == EngineStateDownloading) {
        if (m_nPreviousState == EngineStateDownloading) {
            if (m_nZeroCount > m_nSkipTime)
                verdict = kZeroSpeed;
            else if (linkLeft && m_nSlowCount > m_nSkipTime)
                verdict = kTooSlow;
        } else {
            m_nSlowCount = 0;
            m_nZeroCount = 0;
        }
        if (verdict == kKeepWatching) {
            if (speed >= m_nLimitSpeed) {
                m_nSlowCount = 0;
                m_nZeroCount = 0;
            } else if (speed == 0) {
                ++m_nZeroCount;
            } else {
                ++m_nSlowCount;
            }
        }
    } else if (state == EngineStateStartPending) {
        if (m_nPreviousState == EngineStateStartPending) {
            if (++m_nSlowCount >= m_nSkipTime)
                verdict = kStartPending;
        } else {
            m_nSlowCount = 0;
        }
    }
    m_nPreviousState = state;
    return verdict;
}

CDownloadRunner::CDownloadRunner(DownloadRunnerHost& host) : m_host(host)
{
    ::ZeroMemory(&m_taskParam, sizeof(m_taskParam));
    m_taskParam.nCallerWordA = 5;
    m_taskParam.nCallerWordB = 1;
}

CDownloadRunner::~CDownloadRunner()
{
    WaitForThreads();
}

void CDownloadRunner::WaitForThreads()
{
    // The threads may be sending to a window of the waiting thread.
    while (m_nLiveThreads > 0) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void CDownloadRunner::SetSkipRules(int skipTime, int limitSpeed)
{
    m_nSkipTime = skipTime;
    m_nLimitSpeed = limitSpeed;
}

void CDownloadRunner::SetTiming(const DownloadTiming& timing)
{
    m_timing = timing;
}

void CDownloadRunner::SetDownloadFolder(const CString& folder)
{
    m_strDownloadFolder = folder;
}

void CDownloadRunner::SetLinkTable(const CArray<CFileLinkInfo, CFileLinkInfo&>* links)
{
    m_pLinks = links;
}

void CDownloadRunner::SetEngine(DownWrapper* engine)
{
    m_pEngine = engine;
}

void CDownloadRunner::ClearTasks()
{
    m_arrTasks.RemoveAll();
    m_nCurrentTask = -1;
    m_pCurrentFile = nullptr;
}

void CDownloadRunner::AddTask(COnlinefileinfo& record, int kind)
{
    tagDownloadTaskItem item;
    item.pRecord = &record;
    item.kind = kind;
    m_arrTasks.Add(item);
}

void CDownloadRunner::BeginDownloads(WPARAM& wParam, LPARAM& lParam)
{
    {
        std::lock_guard<std::mutex> guard(m_handOver);
        ++m_nRun;
        m_nRunState = kRunning;
    }
    wParam = kDownloadNext;
    lParam = 0;
    if (m_arrTasks.GetSize() == 0) {
        m_nCurrentTask = -1;
        return;
    }
    m_nCurrentTask = 0;
    for (INT_PTR i = 0; i < m_arrTasks.GetSize(); ++i)
        m_arrTasks[i].pRecord->currentLink = 0;
    if (!m_pEngine)
        m_pEngine = m_host.StartEngine();
    if (!m_pEngine) {
        wParam = kDownloadLinkFailed;
        lParam = kReasonEngineNotStarted;
    }
}

void CDownloadRunner::OnDownloadEvent(WPARAM wParam, LPARAM lParam)
{
    // Decided here, on the page's thread, not when the step's thread comes to run: an event that
    // waited in the queue while its run was paused starts nothing even when a continue follows at
    // once. One handled now belongs to the run of now, and a stopped run is never the run of now.
    if (m_nRunState != kRunning)
        return;
    StartThread(&CDownloadRunner::StepThreadProc, new StepArguments{this, m_nRun, wParam, lParam});
}

unsigned __stdcall CDownloadRunner::StepThreadProc(void* argument)
{
    StepArguments* step = static_cast<StepArguments*>(argument);
    CDownloadRunner* runner = step->runner;
    runner->RunStepOf(step->run, step->wParam, step->lParam);
    delete step;
    --runner->m_nLiveThreads;
    return 0;
}

unsigned __stdcall CDownloadRunner::MonitorThreadProc(void* argument)
{
    MonitorArguments* monitor = static_cast<MonitorArguments*>(argument);
    CDownloadRunner* runner = monitor->runner;
    const MonitorArguments link = *monitor;
    delete monitor;
    runner->WatchLink(link.run, link.generation, link.engineTask, link.index);
    --runner->m_nLiveThreads;
    return 0;
}

void CDownloadRunner::StartThread(unsigned(__stdcall* proc)(void*), void* argument)
{
    ++m_nLiveThreads;
    const uintptr_t thread = _beginthreadex(nullptr, 0, proc, argument, 0, nullptr);
    if (!thread) {
        g_MyLog.Log(1, L"download: a worker thread could not be started: %s",
                    SystemErrorText(static_cast<DWORD>(_doserrno)).GetString());
        --m_nLiveThreads;
        return;
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
}

void CDownloadRunner::RunStep(WPARAM wParam, LPARAM lParam)
{
    RunStepOf(m_nRun, wParam, lParam);
}

bool CDownloadRunner::IsCurrentRun(unsigned run) const
{
    return run == m_nRun && m_nRunState == kRunning;
}

bool CDownloadRunner::EndRun(unsigned run)
{
    std::lock_guard<std::mutex> guard(m_handOver);
    if (!IsCurrentRun(run))
        return false;
    m_nRunState = kIdle;
    return true;
}

void CDownloadRunner::RunStepOf(unsigned run, WPARAM wParam, LPARAM lParam)
{
    // An event that arrives while paused or stopped is harmless.
    if (!IsCurrentRun(run))
        return;
    bool linkFailed = wParam == kDownloadLinkFailed;
    if (wParam == kDownloadFileDone) {
        const int finished = m_nCurrentTask;
        if (finished >= 0 && finished < m_arrTasks.GetSize()) {
            // The engine keeps what a finished task wrote; only its bookkeeping goes.
            if (m_pEngine && m_pEngine->XL_DeleteTask)
                m_pEngine->XL_DeleteTask(m_hEngineTask);
            m_hEngineTask = 0;
            g_MyLog.Log(1, L"download: %s finished and verified (link %d)", m_arrTasks[finished].pRecord->section.GetString(),
                        m_arrTasks[finished].pRecord->currentLink);
            m_host.OnFileFinished(m_arrTasks[finished]);
        }
        ++m_nCurrentTask;
    }
    if (!linkFailed) {
        const int index = m_nCurrentTask;
        if (index < 0 || index >= m_arrTasks.GetSize()) {
            if (EndRun(run))
                m_host.OnAllDone();
            return;
        }
        m_pCurrentFile = m_arrTasks[index].pRecord;
        m_host.OnFileStarting(m_arrTasks[index]);
        if (StartNextLink(*m_pCurrentFile, run) || !IsCurrentRun(run))
            return;
        lParam = kReasonNoLinkStarted;
    }

    if (lParam == kReasonEngineNotStarted) {
        if (!EndRun(run))
            return;
        g_MyLog.Log(1, L"迅雷模块初始化错误导致下载失败");
        m_host.OnEngineNotStarted();
        return;
    }
    if (m_pEngine && m_hEngineTask) {
        if (m_pEngine->XL_ForceStopTask)
            m_pEngine->XL_ForceStopTask(m_hEngineTask);
        if (m_pEngine->XL_DeleteTask)
            m_pEngine->XL_DeleteTask(m_hEngineTask);
    }
    m_hEngineTask = 0;
    const int index = m_nCurrentTask;
    if (index < 0 || index >= m_arrTasks.GetSize())
        return;
    m_pCurrentFile = m_arrTasks[index].pRecord;
    m_host.OnLinkFailed(m_arrTasks[index], lParam);
    if (lParam == EngineFailureDiskFull) {
        GiveUpFile(run, kReasonDiskFull, lParam);
        return;
    }
    if (StartNextLink(*m_pCurrentFile, run) || !IsCurrentRun(run))
        return;
    GiveUpFile(run, kReasonNoLinkLeft, lParam);
}

void CDownloadRunner::GiveUpFile(unsigned run, const CString& reason, LPARAM code)
{
    if (!IsCurrentRun(run))
        return;
    const tagDownloadTaskItem task = m_arrTasks[m_nCurrentTask];
    if (m_host.OnFileGivenUp(task, reason, code)) {
        EndRun(run);
        g_MyLog.Log(1, L"因%s重要文件下载失败导致任务中止,失败原因为%s", task.pRecord->section.GetString(),
                    reason.GetString());
        return;
    }
    ++m_nCurrentTask;
    PostIfCurrent(run, m_nMonitorGeneration, kDownloadNext, 0);
}

void CDownloadRunner::PostIfCurrent(unsigned run, unsigned monitor, WPARAM wParam, LPARAM lParam)
{
    // Under the lock that Stop and Pause take: once they have returned, nothing of what they
    // ended is posted any more.
    std::lock_guard<std::mutex> guard(m_handOver);
    if (run == m_nRun && monitor == m_nMonitorGeneration)
        m_host.PostDownloadEvent(wParam, lParam);
}

bool CDownloadRunner::HandOverTask(unsigned run, EngineTaskHandle task)
{
    int state = kIdle;
    {
        std::lock_guard<std::mutex> guard(m_handOver);
        if (run == m_nRun)
            state = m_nRunState;
        if (state != kIdle)
            m_hEngineTask = task;
        if (state == kRunning)
            StartMonitor();
    }
    if (state == kRunning)
        return true;
    // Paused while the link started: the task is held stopped, as a pause holds it, for continue
    // to restart. Stopped: the task goes with the run.
    if (m_pEngine->XL_ForceStopTask)
        m_pEngine->XL_ForceStopTask(task);
    if (state == kPaused)
        return true;
    if (m_pEngine->XL_DeleteTask)
        m_pEngine->XL_DeleteTask(task);
    return false;
}

BOOL CDownloadRunner::StartNextLink(COnlinefileinfo& record, unsigned run)
{
    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    if (!m_pEngine || !m_pEngine->XL_CreateTask || !m_pEngine->XL_StartTask)
        return FALSE;
    while (run == m_nRun && record.currentLink < record.linkCount && record.currentLink < COnlinefileinfo::MaxLinks) {
        const int linkIndex = record.links[record.currentLink];
        ++record.currentLink;
        if (!m_pLinks || linkIndex < 0 || linkIndex >= m_pLinks->GetSize()) {
            g_MyLog.Log(1, L"文件%s的第%d个下载链接不存在", record.section.GetString(), record.currentLink);
            continue;
        }
        // A secure link stays secure, on every Windows: the engine brings its own TLS.
        const CString url = ResolveDownloadLink((*m_pLinks)[linkIndex]);
        if (!CopyField(m_taskParam.szTaskUrl, url) || !CopyField(m_taskParam.szFilename, record.fileName) ||
            !CopyField(m_taskParam.szSavePath, m_strDownloadFolder)) {
            g_MyLog.Log(1, L"文件%s的第%d个下载链接过长,跳过", record.section.GetString(), record.currentLink);
            continue;
        }
        const EngineTaskHandle task = m_pEngine->XL_CreateTask(&m_taskParam);
        if (task && m_pEngine->XL_StartTask(task)) {
            if (!HandOverTask(run, task))
                return FALSE;
            g_MyLog.Log(1, L"download: %s link %d started (%.1f ms)", record.section.GetString(), record.currentLink,
                        MillisecondsSince(start));
            return TRUE;
        }
        g_MyLog.Log(1, L"文件%s的第%d个下载链接无法开始下载", record.section.GetString(), record.currentLink);
        if (task && m_pEngine->XL_DeleteTask)
            m_pEngine->XL_DeleteTask(task);
    }
    return FALSE;
}

void CDownloadRunner::StartMonitor()
{
    // The monitor is bound to this link when it is started, not when its thread first runs.
    const unsigned generation = ++m_nMonitorGeneration;
    StartThread(&CDownloadRunner::MonitorThreadProc,
                new MonitorArguments{this, m_nRun, generation, m_hEngineTask, m_nCurrentTask});
}

void CDownloadRunner::RunMonitor()
{
    WatchLink(m_nRun, m_nMonitorGeneration, m_hEngineTask, m_nCurrentTask);
}

void CDownloadRunner::WatchLink(unsigned run, unsigned generation, EngineTaskHandle engineTask, int index)
{
    if (index < 0 || index >= m_arrTasks.GetSize() || !m_pEngine)
        return;
    const tagDownloadTaskItem task = m_arrTasks[index];
    COnlinefileinfo& record = *task.pRecord;
    LinkWatch watch(m_nSkipTime, m_nLimitSpeed);
    EngineTaskInfo info;

    while (m_nRunState == kRunning && generation == m_nMonitorGeneration) {
        bool leave = false;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        ::ZeroMemory(&info, sizeof(info));
        const bool queried = m_pEngine->XL_QueryTaskInfoEx && m_pEngine->XL_QueryTaskInfoEx(engineTask, &info);
        // After the query: the events that led to the state it shows are all there by then.
        if (queried)
            LogEngineEvents(engineTask, record);
        if (queried && info.stat >= EngineStateError && info.stat <= EngineStateStartPending) {
            const LinkWatch::Verdict verdict =
                watch.Pass(info.stat, info.nSpeed, record.currentLink < record.linkCount);
            switch (info.stat) {
            case EngineStateError:
                g_MyLog.Log(1, L"文件%s因第%d个下载链接下载失败直接跳过", record.section.GetString(), record.currentLink);
                leave = true;
                wParam = kDownloadLinkFailed;
                lParam = info.failCode;
                break;
            case EngineStatePaused:
                m_host.OnEnginePaused(task);
                leave = true;
                wParam = kDownloadEnginePaused;
                lParam = info.failCode;
                break;
            case EngineStateDownloading:
                if (verdict == LinkWatch::kZeroSpeed) {
                    g_MyLog.Log(1, L"文件%s第%d个下载链接因持续%d秒速度为0直接跳过", record.section.GetString(),
                                record.currentLink, watch.m_nSkipTime);
                } else if (verdict == LinkWatch::kTooSlow) {
                    g_MyLog.Log(1, L"文件%s因第%d个下载链接因持续%d秒速度低于%dKB直接跳过", record.section.GetString(),
                                record.currentLink, watch.m_nSkipTime, watch.m_nLimitSpeed / 1024);
                } else {
                    m_host.OnDownloading(task, info);
                    break;
                }
                leave = true;
                wParam = kDownloadLinkFailed;
                lParam = kReasonLinkGivenUp;
                break;
            case EngineStateComplete:
                m_host.OnCompleteChecksBegin(task);
                CheckFinishedFile(info, task, generation, wParam, lParam);
                if (generation == m_nMonitorGeneration)
                    m_host.OnCompleteChecksEnd(task);
                leave = true;
                break;
            case EngineStateStartPending:
                if (verdict == LinkWatch::kStartPending) {
                    g_MyLog.Log(1, L"文件%s因第%d个下载链接持续%d秒处于等待开始的僵尸状态直接跳过",
                                record.section.GetString(), record.currentLink, watch.m_nSkipTime);
                    leave = true;
                    wParam = kDownloadLinkFailed;
                    lParam = kReasonLinkGivenUp;
                }
                break;
            }
        }
        if (leave) {
            // A monitor retired meanwhile (by a pause or a stop) leaves the task to its
            // successor, or to nobody.
            PostIfCurrent(run, generation, wParam, lParam);
            return;
        }
        WaitForNextPass(engineTask, generation);
    }
}

void CDownloadRunner::LogEngineEvents(EngineTaskHandle engineTask, const COnlinefileinfo& record)
{
    if (!m_pEngine->XL_TakeTaskEvents)
        return;
    EngineTaskEvent events[8];
    const UINT32 capacity = sizeof(events) / sizeof(events[0]);
    UINT32 taken = 0;
    do {
        taken = m_pEngine->XL_TakeTaskEvents(engineTask, events, capacity);
        for (UINT32 i = 0; i < taken && i < capacity; ++i) {
            const EngineTaskEvent& event = events[i];
            CString text(event.text, static_cast<int>(wcsnlen(event.text, sizeof(event.text) / sizeof(event.text[0]))));
            if (event.systemError)
                text += L" (" + SystemErrorText(event.systemError) + L")";
            g_MyLog.Log(1, L"download: %s link %d: %s", record.section.GetString(), record.currentLink,
                        text.GetString());
        }
    } while (taken == capacity);
}

void CDownloadRunner::WaitForNextPass(EngineTaskHandle engineTask, unsigned generation)
{
    // A pass is one tick of the skip rules, but a finished or failed link need not wait for the
    // tick's end: the engine is asked again every few milliseconds meanwhile (a query only reads
    // what the engine last published).
    // Timed by the performance counter: GetTickCount moves in steps of up to 16 ms, and a short
    // tick measured by it lasts several slices.
    const DWORD slice = m_timing.tickMs < 10 ? m_timing.tickMs : 10;
    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    EngineTaskInfo info;
    // Counted as well as timed: a clock coarser than the slice must not turn one tick into many
    // looks.
    const DWORD looks = slice ? m_timing.tickMs / slice : 0;
    for (DWORD look = 0; look < looks && MillisecondsSince(start) + slice <= m_timing.tickMs; ++look) {
        ::Sleep(slice);
        if (m_nRunState != kRunning || generation != m_nMonitorGeneration)
            return;
        ::ZeroMemory(&info, sizeof(info));
        if (m_pEngine->XL_QueryTaskInfoEx && m_pEngine->XL_QueryTaskInfoEx(engineTask, &info) &&
            (info.stat == EngineStateComplete || info.stat == EngineStateError))
            return;
    }
    const double spent = MillisecondsSince(start);
    if (spent < m_timing.tickMs)
        ::Sleep(static_cast<DWORD>(m_timing.tickMs - spent));
}

void CDownloadRunner::CheckFinishedFile(const EngineTaskInfo& info, const tagDownloadTaskItem& task,
                                        unsigned generation, WPARAM& wParam, LPARAM& lParam)
{
    COnlinefileinfo& record = *task.pRecord;
    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    const CString target = GetLocalFilePath(record);
    wchar_t reportedName[260] = {};
    ::lstrcpynW(reportedName, info.szFilename, 260);
    if (IsPlainFileName(reportedName)) {
        const CString source = m_strDownloadFolder + L"\\" + reportedName;
        if (source.CompareNoCase(target) != 0)
            MoveFileToPath(source, target, MOVEFILE_REPLACE_EXISTING);
    } else {
        g_MyLog.Log(1, L"文件%s: the engine reported the name \"%s\", which is refused", record.section.GetString(),
                    reportedName);
    }

    wParam = kDownloadLinkFailed;
    lParam = kReasonFileRefused;
    if (!::PathFileExistsW(target)) {
        g_MyLog.Log(1, L"文件%s因第%d个下载链接因下载文件文件不存在直接跳过", record.section.GetString(), record.currentLink);
        return;
    }
    const unsigned __int64 minimum = static_cast<unsigned __int64>(record.limitSizeMb) * 1048576ull;
    if (GetFileSize64(target) < minimum) {
        DeleteFileForce(target);
        g_MyLog.Log(1, L"文件%s因第%d个下载链接因下载文件小于极限大小%dM直接跳过", record.section.GetString(),
                    record.currentLink, record.limitSizeMb);
        return;
    }
    g_MyLog.Log(1, L"download: %s moved into place and checked (%.1f ms)", record.section.GetString(),
                MillisecondsSince(start));
    // A download stopped meanwhile is not verified: nothing would take the result.
    if (generation != m_nMonitorGeneration)
        return;
    if (!m_host.VerifyDownloadedFile(record)) {
        g_MyLog.Log(1, L"文件%s因第%d个下载链接文件校验失败直接跳过", record.section.GetString(), record.currentLink);
        return;
    }
    wParam = kDownloadFileDone;
    lParam = info.failCode;
}

bool CDownloadRunner::TakeEngineDigest(TakenDigest& taken)
{
    // The engine's digest trails the written bytes by a few megabytes at most; a digest that
    // cannot catch up within this is not worth waiting for: the page then reads the file.
    const UINT32 kMostWaitMs = 60000;
    if (!m_pEngine || !m_pEngine->XL_QueryTaskMd5)
        return false;
    INT64 length = 0;
    wchar_t hex[33] = {};
    if (!m_pEngine->XL_QueryTaskMd5(m_hEngineTask, kMostWaitMs, &length, hex))
        return false;
    taken.hex = hex;
    taken.length = length;
    return true;
}

BOOL CDownloadRunner::VerifyFinishedFile(COnlinefileinfo& record, CMd5Hash& hash)
{
    TakenDigest taken;
    return VerifyFileMd5(record, hash, TakeEngineDigest(taken) ? &taken : nullptr);
}

BOOL CDownloadRunner::Pause()
{
    {
        std::lock_guard<std::mutex> guard(m_handOver);
        if (m_nRunState != kRunning)
            return FALSE;
        m_nRunState = kPaused;
        // The monitor ends with the pause, even when a continue follows before it wakes.
        ++m_nMonitorGeneration;
    }
    if (m_pEngine && m_pEngine->XL_ForceStopTask)
        m_pEngine->XL_ForceStopTask(m_hEngineTask);
    return TRUE;
}

BOOL CDownloadRunner::Continue()
{
    if (m_nRunState != kPaused)
        return FALSE;
    m_nRunState = kRunning;
    if (m_pEngine && m_pEngine->XL_StartTask && m_hEngineTask && m_pEngine->XL_StartTask(m_hEngineTask)) {
        std::lock_guard<std::mutex> guard(m_handOver);
        StartMonitor();
        return TRUE;
    }
    m_host.PostDownloadEvent(kDownloadLinkFailed, kReasonNoLinkStarted);
    return FALSE;
}

void CDownloadRunner::Stop()
{
    int state = kIdle;
    EngineTaskHandle task = 0;
    {
        // Everything of the run ends here: its steps and monitors find it over, its events
        // still in the queue start nothing, and its monitors post nothing more.
        std::lock_guard<std::mutex> guard(m_handOver);
        state = m_nRunState.exchange(kIdle);
        ++m_nRun;
        ++m_nMonitorGeneration;
        if (state != kIdle)
            task = m_hEngineTask.exchange(0);
    }
    if (!m_pEngine || !task)
        return;
    if (state == kRunning && m_pEngine->XL_ForceStopTask)
        m_pEngine->XL_ForceStopTask(task);
    if (m_pEngine->XL_DeleteTask)
        m_pEngine->XL_DeleteTask(task);
}
