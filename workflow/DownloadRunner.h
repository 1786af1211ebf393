#pragma once
// The download protocol that the download page, the backup page and the USB maker share: a task
// list fetched file by file, each file link by link through the engine; a monitor that polls the
// engine once a tick and gives up a link that stalls, crawls or hangs; then the finished file
// moved into place, held against its minimum size and verified. What the user sees, and what a
// file that cannot be fetched means, is the owning page's: it answers through DownloadRunnerHost.
//
// Threads: every WM_DOWNLOAD_EVENT runs one download step on a thread of its own, and every
// started link one monitor. The monitor posts its event as its last act, so a step and a monitor
// never work on the same link at once. The runner's destructor waits for all of them.
//
// A run lasts from BeginDownloads to its end (all done, a file that ends the task, the engine
// refused) or to Stop. Nothing of a run acts after Stop: its steps and monitors end without a
// word, a verification under way is not followed by anything, and its events that still wait in
// the page's queue start nothing.
#include <windows.h>
#include <atomic>
#include <mutex>
#include "app/config/CatalogRecords.h"
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "engine/EngineApi.h"
#include "workflow/FileVerification.h"

class DownWrapper;

// Posted to the page that owns the runner; the page hands both values to OnDownloadEvent.
constexpr UINT WM_DOWNLOAD_EVENT = WM_USER + 200;

// wParam of WM_DOWNLOAD_EVENT.
enum DownloadEventKind {
    kDownloadNext = 0,          // start the file at the current index, or finish
    kDownloadLinkFailed = 1,    // lParam: the engine's failure code, or one of the reasons below
    kDownloadEnginePaused = 2,  // the engine reports the task paused: the file's next link
    kDownloadFileDone = 4,      // the file is in place and verified
};

// lParam values of the runner's own, beside the engine's failure codes.
enum DownloadEventReason {
    kReasonEngineNotStarted = -1,
    kReasonNoLinkStarted = 0,    // continue could not restart the task
    kReasonFileRefused = 6,      // missing, below its minimum size, or failed verification
    kReasonLinkGivenUp = 64,     // stalled, crawling or start-pending too long
};

// One entry of a task list. kind is 0 on the download and backup pages; the USB maker marks the
// system image 1 and the network driver 2.
struct tagDownloadTaskItem {
    COnlinefileinfo* pRecord = nullptr;
    int kind = 0;
};
typedef CArray<tagDownloadTaskItem, tagDownloadTaskItem&> DownloadTaskList;

// The skip rules of one monitored link, one pass per tick; a pass counts as one second of the
// skip time. Pure, so the rules are tested pass by pass without an engine or a clock.
class LinkWatch {
public:
    enum Verdict { kKeepWatching, kZeroSpeed, kTooSlow, kStartPending };

    LinkWatch(int skipTime, int limitSpeed) : m_nSkipTime(skipTime), m_nLimitSpeed(limitSpeed) {}
    // state: the engine state of this pass (1 to 5); speed in bytes per second; linkLeft: the
    // record has a link after the one being watched (a crawling last link is never given up).
    Verdict Pass(int state, INT32 speed, bool linkLeft);

    int m_nSkipTime;
    int m_nLimitSpeed;
    int m_nPreviousState = 0;
    int m_nSlowCount = 0;
    int m_nZeroCount = 0;
};

// What the owning page decides and shows. Called on the runner's worker threads; a page that
// touches its controls from here sends to its own window, as every page's worker does.
class DownloadRunnerHost {
public:
    virtual ~DownloadRunnerHost() = default;

    // Posts WM_DOWNLOAD_EVENT to the page; its handler calls CDownloadRunner::OnDownloadEvent.
    virtual void PostDownloadEvent(WPARAM wParam, LPARAM lParam) = 0;
    // Starts the engine (CVarnixApp::InitDownloadEngine) and returns the application's binding,
    // or null when it cannot be started. Called once, by the first preparation with a file.
    virtual DownWrapper* StartEngine() = 0;

    // The step: the file at the current index is about to take a link.
    virtual void OnFileStarting(const tagDownloadTaskItem& task) = 0;
    // The step: the file before the current index was finished and verified.
    virtual void OnFileFinished(const tagDownloadTaskItem& task) = 0;
    // The step: a link of the current file failed and the step tries the file again.
    virtual void OnLinkFailed(const tagDownloadTaskItem& task, LPARAM code) = 0;
    // The step: no link of the file can be had (reason is the log text). Return true when the
    // whole task ends with it (the runner then stops); false skips the file and goes on.
    virtual bool OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code) = 0;
    // The step: the engine could not be started; the runner has stopped.
    virtual void OnEngineNotStarted() = 0;
    // The step: every file of the list is settled; the runner is idle again.
    virtual void OnAllDone() = 0;

    // The monitor: a pass in state 3 that keeps the link.
    virtual void OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info) = 0;
    // The monitor: the engine reports the task paused.
    virtual void OnEnginePaused(const tagDownloadTaskItem& task) = 0;
    // The monitor: the engine reports the file complete; called once before the checks and once
    // after them, whatever their outcome.
    virtual void OnCompleteChecksBegin(const tagDownloadTaskItem& task) = 0;
    virtual void OnCompleteChecksEnd(const tagDownloadTaskItem& task) = 0;
    // The monitor: the file lies in place and is big enough; TRUE accepts it. Pages verify by
    // MD5 here (VerifyFileMd5) and show its progress.
    virtual BOOL VerifyDownloadedFile(COnlinefileinfo& record) = 0;
};

// The monitor's tick: one pass of the skip rules. The product keeps one second; the tests shorten
// it. A link that finishes or fails is noticed within a few milliseconds, not at the tick's end.
struct DownloadTiming {
    DWORD tickMs = 1000;
};

class CDownloadRunner {
public:
    enum RunState { kIdle = 0, kRunning = 1, kPaused = 2 };

    explicit CDownloadRunner(DownloadRunnerHost& host);
    // Waits for the runner's threads; the engine task is the owner's to stop first (Stop).
    ~CDownloadRunner();
    // Returns once no step or monitor of the runner is left; the threads may send to a window
    // of the calling thread meanwhile.
    void WaitForThreads();
    CDownloadRunner(const CDownloadRunner&) = delete;
    CDownloadRunner& operator=(const CDownloadRunner&) = delete;

    // Settings, read when a link starts and when a monitor starts.
    void SetSkipRules(int skipTime, int limitSpeed);
    void SetTiming(const DownloadTiming& timing);
    // The folder the engine saves into (the application's download folder).
    void SetDownloadFolder(const CString& folder);
    // The application's link table, which the records' link indices point into.
    void SetLinkTable(const CArray<CFileLinkInfo, CFileLinkInfo&>* links);
    // A binding already held (the USB maker keeps its own for the page's life).
    void SetEngine(DownWrapper* engine);
    DownWrapper* GetEngine() const { return m_pEngine; }

    // The preparation: empties the list, then adds the files that must be downloaded, in order.
    void ClearTasks();
    void AddTask(COnlinefileinfo& record, int kind = 0);
    const DownloadTaskList& GetTasks() const { return m_arrTasks; }
    // The preparation's last step: run state 1, the links of every listed file reset, the engine
    // started when a file needs it. Gives the event pair that the page posts once its buttons
    // are shown: (0, 0), or (1, -1) when the engine cannot be started.
    void BeginDownloads(WPARAM& wParam, LPARAM& lParam);

    // The page's WM_DOWNLOAD_EVENT handler: runs the step on a new thread, for the run of now;
    // an event handled while the run is paused or over starts nothing.
    void OnDownloadEvent(WPARAM wParam, LPARAM lParam);
    // The download step of the run of now, on the calling thread.
    void RunStep(WPARAM wParam, LPARAM lParam);
    // The monitor of the link just started, on the calling thread.
    void RunMonitor();

    // Pause: run state 1 to 2 and the engine task stopped. TRUE when it paused.
    BOOL Pause();
    // Continue: run state 2 to 1 and the engine task restarted with a new monitor; when the engine
    // refuses, the step is told (1, 0) and moves to the file's next link. TRUE when it continued.
    BOOL Continue();
    // Ends the run: the engine task of a running or paused download, and everything else of it
    // (see above); run state 0.
    void Stop();

    int GetRunState() const { return m_nRunState; }
    // The run state itself, for a page that publishes it as its own (the main window reads it).
    std::atomic<int>& RunState() { return m_nRunState; }
    int GetCurrentIndex() const { return m_nCurrentTask; }
    COnlinefileinfo* GetCurrentFile() const { return m_pCurrentFile; }
    EngineTaskHandle GetEngineTask() const { return m_hEngineTask; }
    // For a page's VerifyDownloadedFile: VerifyFileMd5 of the file just finished, with the MD5
    // that the engine took while it wrote the file when it has one.
    BOOL VerifyFinishedFile(COnlinefileinfo& record, CMd5Hash& hash);

private:
    void RunStepOf(unsigned run, WPARAM wParam, LPARAM lParam);
    // The run is the one of now and is running.
    bool IsCurrentRun(unsigned run) const;
    // Run state 0 when the run is still the one of now and running; false when it is not.
    bool EndRun(unsigned run);
    // Posts the event when its run and monitor are still the ones of now.
    void PostIfCurrent(unsigned run, unsigned monitor, WPARAM wParam, LPARAM lParam);
    // A started engine task becomes the run's, with its monitor; false when the run was stopped
    // meanwhile (the task is then ended). Paused meanwhile, the task is held stopped.
    bool HandOverTask(unsigned run, EngineTaskHandle task);
    // The MD5 that the engine took while it wrote the file just finished, waiting for it to
    // reach the file's end. False when the engine has none.
    bool TakeEngineDigest(TakenDigest& taken);
    // Takes the record's next links until one starts; FALSE when none is left, none starts or
    // the run was stopped meanwhile.
    BOOL StartNextLink(COnlinefileinfo& record, unsigned run);
    void StartMonitor();
    // Writes what the engine says befell the link (retries, stalls, refusals, the give-up) to the
    // log, under the file and the link number. The engine's words hold no address.
    void LogEngineEvents(EngineTaskHandle engineTask, const COnlinefileinfo& record);
    void WatchLink(unsigned run, unsigned generation, EngineTaskHandle engineTask, int index);
    // Sleeps out the tick, cut short when the link finishes or fails.
    void WaitForNextPass(EngineTaskHandle engineTask, unsigned generation);
    void GiveUpFile(unsigned run, const CString& reason, LPARAM code);
    // Accepting a finished file; the pair the monitor leaves with.
    void CheckFinishedFile(const EngineTaskInfo& info, const tagDownloadTaskItem& task, unsigned generation,
                           WPARAM& wParam, LPARAM& lParam);
    void StartThread(unsigned(__stdcall* proc)(void*), void* argument);
    static unsigned __stdcall StepThreadProc(void* argument);
    static unsigned __stdcall MonitorThreadProc(void* argument);

    DownloadRunnerHost& m_host;
    DownloadTiming m_timing;
    std::atomic<int> m_nSkipTime{20};
    std::atomic<int> m_nLimitSpeed{102400};
    CString m_strDownloadFolder;
    const CArray<CFileLinkInfo, CFileLinkInfo&>* m_pLinks = nullptr;
    DownWrapper* m_pEngine = nullptr;

    DownloadTaskList m_arrTasks;
    std::atomic<int> m_nRunState{kIdle};
    std::atomic<int> m_nCurrentTask{-1};
    COnlinefileinfo* m_pCurrentFile = nullptr;
    std::atomic<EngineTaskHandle> m_hEngineTask{0};
    EngineTaskParam m_taskParam;
    // A monitor whose generation is no longer current ends without a word: a pause retires it,
    // so neither a quick continue nor a refused one leaves an old monitor on the task.
    std::atomic<unsigned> m_nMonitorGeneration{0};
    // The run of now: BeginDownloads and Stop each begin another.
    std::atomic<unsigned> m_nRun{0};
    // Taken by Stop and Pause and around what a step or monitor hands on (an event posted, a
    // started task taken on), so that nothing of what they end is handed on after them.
    std::mutex m_handOver;
    std::atomic<int> m_nLiveThreads{0};
};
