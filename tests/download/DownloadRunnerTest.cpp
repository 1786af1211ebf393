// The download protocol against a scripted engine: links that fail, stall, crawl, hang or bring
// the wrong bytes, files that are given up or skipped, pause and continue. The monitor's tick is
// one millisecond and the skip time three passes, so each case takes a few milliseconds.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "app/crypto/Md5Hash.h"
#include "classlib/SystemErrorText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "workflow/DownWrapper.h"
#include "workflow/DownloadRunner.h"
#include "workflow/FileVerification.h"
#include "workflow/VerificationPaths.h"

namespace {

// The log is ANSI text in the writing thread's code page; the tests run under code page 936.
std::string Ansi(const char* utf8)
{
    wchar_t wide[512] = {};
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 512);
    char bytes[1024] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, sizeof(bytes), nullptr, nullptr);
    return bytes;
}

const char kGoodBytes[] = "the bytes the catalogue's MD5 names";
const char kBadBytes[] = "some other bytes";

// What a link does, pass by pass.
enum class Link {
    Good,         // downloads for a few passes, then completes with the right bytes
    Slow,         // crawls for 20 passes, then completes with the right bytes
    WrongBytes,   // completes with bytes that don't match the MD5
    NotFound,     // fails at once (HTTP 404)
    DiskFull,     // fails at once with the engine's code 1
    Stalled,      // downloads at zero speed for ever
    Pending,      // never leaves start-pending
    Paused,       // the engine reports the task paused
    Refused,      // XL_StartTask refuses it
};

// The scripted engine: one global script, one test at a time.
struct FakeTask {
    std::wstring url, fileName, folder;
    int passes = 0;
    bool stopped = false;
    bool deleted = false;
    std::vector<EngineTaskEvent> events;   // told, not yet taken
};
struct FakeEngine {
    std::mutex lock;
    std::map<std::wstring, Link> links;
    std::map<EngineTaskHandle, FakeTask> tasks;
    EngineTaskHandle nextHandle = 1;
    bool refuseRestart = false;
    std::vector<std::wstring> created;   // urls, in order
    int liveMonitorsSeen = 0;
} g_engine;

EngineTaskHandle XL_CALL FakeCreate(const EngineTaskParam* param)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    FakeTask task;
    task.url = param->szTaskUrl;
    task.fileName = param->szFilename;
    task.folder = param->szSavePath;
    g_engine.created.push_back(task.url);
    g_engine.tasks[g_engine.nextHandle] = task;
    return g_engine.nextHandle++;
}

BOOL XL_CALL FakeStart(EngineTaskHandle handle)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    auto found = g_engine.tasks.find(handle);
    if (found == g_engine.tasks.end() || g_engine.links[found->second.url] == Link::Refused)
        return FALSE;
    if (found->second.stopped && g_engine.refuseRestart)
        return FALSE;
    found->second.stopped = false;
    return TRUE;
}

BOOL XL_CALL FakeStop(EngineTaskHandle handle)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    auto found = g_engine.tasks.find(handle);
    if (found == g_engine.tasks.end())
        return FALSE;
    found->second.stopped = true;
    return TRUE;
}

BOOL XL_CALL FakeDelete(EngineTaskHandle handle)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    auto found = g_engine.tasks.find(handle);
    if (found == g_engine.tasks.end())
        return FALSE;
    found->second.deleted = true;
    return TRUE;
}

// An event as the engine tells it: the text holds no address.
EngineTaskEvent Event(EngineEventKind kind, int connection, const wchar_t* text, DWORD systemError = 0)
{
    EngineTaskEvent event = {};
    event.kind = kind;
    event.connection = connection;
    event.systemError = systemError;
    ::lstrcpynW(event.text, text, sizeof(event.text) / sizeof(event.text[0]));
    return event;
}

UINT32 XL_CALL FakeTakeEvents(EngineTaskHandle handle, EngineTaskEvent* events, UINT32 capacity)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    auto found = g_engine.tasks.find(handle);
    if (found == g_engine.tasks.end())
        return 0;
    std::vector<EngineTaskEvent>& told = found->second.events;
    const UINT32 taken = static_cast<UINT32>(std::min<size_t>(capacity, told.size()));
    std::copy(told.begin(), told.begin() + taken, events);
    told.erase(told.begin(), told.begin() + taken);
    return taken;
}

BOOL XL_CALL FakeQuery(EngineTaskHandle handle, EngineTaskInfo* info)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    auto found = g_engine.tasks.find(handle);
    if (found == g_engine.tasks.end() || found->second.deleted)
        return FALSE;
    FakeTask& task = found->second;
    const int pass = ++task.passes;
    const Link link = g_engine.links[task.url];
    info->nTotalSize = 1000;
    auto complete = [&](const char* bytes) {
        scratch::WriteBytes(task.folder + L"\\" + task.fileName, bytes);
        info->stat = EngineStateComplete;
        ::lstrcpynW(info->szFilename, task.fileName.c_str(), 260);
    };
    if (task.stopped) {
        info->stat = EngineStatePaused;
        return TRUE;
    }
    switch (link) {
    case Link::Good:
        if (pass < 3) {
            info->stat = EngineStateDownloading;
            info->nSpeed = 1 << 20;
        } else {
            complete(kGoodBytes);
        }
        break;
    case Link::Slow:
        if (pass < 20) {
            info->stat = EngineStateDownloading;
            info->nSpeed = 10;
        } else {
            complete(kGoodBytes);
        }
        break;
    case Link::WrongBytes: complete(kBadBytes); break;
    case Link::NotFound:
        info->stat = EngineStateError;
        info->failCode = EngineFailureHttpStatus;
        if (pass == 1)
            task.events.push_back(
                Event(EngineEventGaveUp, 0, L"gave up (refused by the server): the server answered HTTP 404"));
        break;
    case Link::DiskFull:
        info->stat = EngineStateError;
        info->failCode = EngineFailureDiskFull;
        if (pass == 1)
            task.events.push_back(Event(EngineEventGaveUp, 0,
                                        L"gave up (disk full): the partial file could not be written", ERROR_DISK_FULL));
        break;
    case Link::Stalled:
        info->stat = EngineStateDownloading;
        if (pass == 1)
            task.events.push_back(Event(EngineEventConnectionStalled, 2,
                                        L"connection 2 received nothing for 10000 ms and was dropped at byte 0; its "
                                        L"range is asked for again from there in 1 s"));
        break;
    case Link::Pending: info->stat = EngineStateStartPending; break;
    case Link::Paused: info->stat = EngineStatePaused; break;
    case Link::Refused: info->stat = EngineStateError; break;
    }
    return TRUE;
}

// The page's side, recording what the runner told it.
class RecordingHost : public DownloadRunnerHost {
public:
    RecordingHost() : m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~RecordingHost() override { ::CloseHandle(m_done); }

    void PostDownloadEvent(WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (holdEvents) {
                m_heldEvents.emplace_back(wParam, lParam);
                return;
            }
        }
        runner->OnDownloadEvent(wParam, lParam);
    }
    // What a page's queue holds until its thread comes to it: held events, then handled in order.
    void HoldEvents()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        holdEvents = true;
    }
    void HandleHeldEvents()
    {
        std::vector<std::pair<WPARAM, LPARAM>> held;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            holdEvents = false;
            held.swap(m_heldEvents);
        }
        for (const auto& event : held)
            runner->OnDownloadEvent(event.first, event.second);
    }
    DownWrapper* StartEngine() override
    {
        ++engineStarts;
        return engine;
    }
    void OnFileStarting(const tagDownloadTaskItem&) override {}
    void OnFileFinished(const tagDownloadTaskItem& task) override { Note(L"finished " + Section(task)); }
    void OnLinkFailed(const tagDownloadTaskItem&, LPARAM) override {}
    bool OnFileGivenUp(const tagDownloadTaskItem& task, const CString&, LPARAM code) override
    {
        const bool ends = task.pRecord->important == 1;
        Note((ends ? L"stopped at " : L"skipped ") + Section(task) + L" code " + std::to_wstring(code));
        if (ends)
            ::SetEvent(m_done);
        return ends;
    }
    void OnEngineNotStarted() override
    {
        Note(L"engine not started");
        ::SetEvent(m_done);
    }
    void OnAllDone() override
    {
        Note(L"all done");
        ::SetEvent(m_done);
    }
    void OnDownloading(const tagDownloadTaskItem&, const EngineTaskInfo&) override { ++downloadingPasses; }
    void OnEnginePaused(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksBegin(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksEnd(const tagDownloadTaskItem&) override {}
    BOOL VerifyDownloadedFile(COnlinefileinfo& record) override
    {
        // A held verification says so and waits until the test lets it go.
        if (verifyGate) {
            ::SetEvent(verifying);
            ::WaitForSingleObject(verifyGate, INFINITE);
        }
        return VerifyFileMd5(record, m_md5);
    }

    bool WaitForEnd() const { return ::WaitForSingleObject(m_done, 10000) == WAIT_OBJECT_0; }
    std::vector<std::wstring> Notes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notes;
    }

    CDownloadRunner* runner = nullptr;
    DownWrapper* engine = nullptr;
    int engineStarts = 0;
    HANDLE verifyGate = nullptr;   // when set, verifications wait for it
    HANDLE verifying = nullptr;
    std::atomic<int> downloadingPasses{0};

private:
    static std::wstring Section(const tagDownloadTaskItem& task) { return task.pRecord->section.GetString(); }
    void Note(const std::wstring& note)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notes.push_back(note);
    }
    std::mutex m_lock;
    std::vector<std::wstring> m_notes;
    bool holdEvents = false;
    std::vector<std::pair<WPARAM, LPARAM>> m_heldEvents;
    HANDLE m_done;
    CMd5Hash m_md5;
};

class DownloadRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_engine.lock);
            g_engine.links.clear();
            g_engine.tasks.clear();
            g_engine.created.clear();
            g_engine.refuseRestart = false;
        }
        m_engine.XL_CreateTask = FakeCreate;
        m_engine.XL_StartTask = FakeStart;
        m_engine.XL_ForceStopTask = FakeStop;
        m_engine.XL_DeleteTask = FakeDelete;
        m_engine.XL_QueryTaskInfoEx = FakeQuery;
        m_engine.XL_TakeTaskEvents = FakeTakeEvents;
        m_host.engine = &m_engine;
        m_host.runner = &m_runner;
        SetPePaths(m_folder.Path().c_str(), L"test.key", L"testkey", L"Personal-Key", L"");
        m_runner.SetDownloadFolder(m_folder.Path().c_str());
        m_runner.SetLinkTable(&m_links);
        m_runner.SetSkipRules(3, 100 * 1024);
        DownloadTiming timing;
        timing.tickMs = 1;
        m_runner.SetTiming(timing);
        m_goodMd5 = GetFileMd5Hex(WriteReference().c_str());
    }
    void TearDown() override
    {
        m_runner.Stop();
    }

    std::wstring WriteReference()
    {
        const std::wstring path = m_reference.Path() + L"\\reference";
        scratch::WriteBytes(path, kGoodBytes);
        return path;
    }

    // A record whose links behave as given, in order.
    COnlinefileinfo& AddFile(const wchar_t* section, std::vector<Link> links, int important = 1)
    {
        m_records.emplace_back(new COnlinefileinfo);
        COnlinefileinfo& record = *m_records.back();
        record.section = section;
        record.title = section;
        record.fileName = CString(section) + L".bin";
        record.md5 = m_goodMd5;
        record.important = important;
        record.limitSizeMb = 0;
        record.state = kFileNeedsDownload;
        for (size_t i = 0; i < links.size(); ++i) {
            CFileLinkInfo link;
            link.url.Format(L"fake://%s/%d", section, static_cast<int>(i));
            {
                std::lock_guard<std::mutex> guard(g_engine.lock);
                g_engine.links[link.url.GetString()] = links[i];
            }
            record.links[record.linkCount++] = static_cast<int>(m_links.Add(link));
        }
        m_runner.AddTask(record);
        return record;
    }

    std::vector<std::wstring> Run()
    {
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        m_runner.BeginDownloads(wParam, lParam);
        m_host.PostDownloadEvent(wParam, lParam);
        EXPECT_TRUE(m_host.WaitForEnd());
        return m_host.Notes();
    }

    // The page hears of the end before the runner writes its last line: wait for the line.
    int LogCount(const char* utf8Line, int atLeast = 1)
    {
        const std::string line = Ansi(utf8Line);
        for (int i = 0; i < 500 && m_log.Count(line) < atLeast; ++i)
            ::Sleep(2);
        return m_log.Count(line);
    }

    std::wstring InPlace(const wchar_t* section) const { return m_folder.Path() + L"\\" + section + L".bin"; }
    std::vector<std::wstring> Created()
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        return g_engine.created;
    }

    scratch::Folder m_folder{L"varnix-dl"}, m_reference{L"varnix-ref"};
    CArray<CFileLinkInfo, CFileLinkInfo&> m_links;
    std::vector<std::unique_ptr<COnlinefileinfo>> m_records;
    DownWrapper m_engine{L"no such engine.dll"};
    RecordingHost m_host;
    CDownloadRunner m_runner{m_host};
    CString m_goodMd5;
    LogCapture m_log;
};

struct LinkCase {
    const char* name;
    std::vector<Link> links;
    int important;
    std::vector<std::wstring> notes;   // what the page was told, in order
    int linksTaken;                    // engine tasks created
    const char* logLine;               // a line the log must hold, or null
    bool fileInPlace;
};

void PrintTo(const LinkCase& linkCase, std::ostream* out)
{
    *out << linkCase.name;
}

class LinkOutcomes : public DownloadRunnerTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkOutcomes, EachLinkIsTakenOrSkippedByTheRules)
{
    const LinkCase& linkCase = GetParam();
    AddFile(L"image", linkCase.links, linkCase.important);
    EXPECT_EQ(Run(), linkCase.notes);
    EXPECT_EQ(static_cast<int>(Created().size()), linkCase.linksTaken);
    if (linkCase.logLine) {
        EXPECT_GE(LogCount(linkCase.logLine), 1) << m_log.Text();
    }
    // Whatever the links did, a file is in place only when its bytes are the right ones.
    const std::string bytes = scratch::ReadBytes(InPlace(L"image"));
    EXPECT_EQ(bytes == kGoodBytes, linkCase.fileInPlace) << bytes;
    if (!linkCase.fileInPlace) {
        EXPECT_NE(bytes, kBadBytes);
    }
}

const std::vector<std::wstring> kDone = {L"finished image", L"all done"};

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOutcomes,
    ::testing::Values(
        LinkCase{"good", {Link::Good}, 1, kDone, 1, nullptr, true},
        LinkCase{"not found then good", {Link::NotFound, Link::Good}, 1, kDone, 2, "下载失败直接跳过", true},
        LinkCase{"stalled then good", {Link::Stalled, Link::Good}, 1, kDone, 2, "速度为0直接跳过", true},
        LinkCase{"crawling then good", {Link::Slow, Link::Good}, 1, kDone, 2, "KB直接跳过", true},
        LinkCase{"crawling last link is kept", {Link::Slow}, 1, kDone, 1, nullptr, true},
        LinkCase{"start-pending then good", {Link::Pending, Link::Good}, 1, kDone, 2, "僵尸状态直接跳过", true},
        LinkCase{"engine pause then good", {Link::Paused, Link::Good}, 1, kDone, 2, nullptr, true},
        LinkCase{"refused start then good", {Link::Refused, Link::Good}, 1, kDone, 2, "无法开始下载", true},
        LinkCase{"wrong bytes then good", {Link::WrongBytes, Link::Good}, 1, kDone, 2, "文件校验失败直接跳过", true},
        // The last link's bytes are checked too: no link is trusted unchecked.
        LinkCase{"wrong bytes on every link", {Link::WrongBytes, Link::WrongBytes}, 1, {L"stopped at image code 6"}, 2,
                 "因image重要文件下载失败导致任务中止,失败原因为已无可用的下载链接", false},
        LinkCase{"wrong bytes on a tool's every link", {Link::WrongBytes}, 0, {L"skipped image code 6", L"all done"}, 1,
                 nullptr, false},
        // A full disk is not the link's fault: the other links are not tried.
        LinkCase{"disk full", {Link::DiskFull, Link::Good}, 1, {L"stopped at image code 1"}, 1,
                 "失败原因为磁盘空间不足或者分区格式不对", false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(DownloadRunnerTest, FilesFollowOneAnotherAndAToolThatFailsIsLeftOut)
{
    AddFile(L"image", {Link::Good});
    AddFile(L"netdrv", {Link::NotFound}, 0);
    AddFile(L"pe", {Link::Good});
    EXPECT_EQ(Run(), (std::vector<std::wstring>{L"finished image", L"skipped netdrv code 4", L"finished pe",
                                                L"all done"}));
}

// What the engine tells of a link reaches the log under the file and the link number, with the
// system's words for its error, and the link's address stays out of it.
TEST_F(DownloadRunnerTest, TheEnginesEventsReachTheLogUnderTheFileAndItsLink)
{
    AddFile(L"image", {Link::Stalled, Link::NotFound, Link::DiskFull});
    EXPECT_EQ(Run(), (std::vector<std::wstring>{L"stopped at image code 1"}));
    const std::wstring diskFull = SystemErrorText(ERROR_DISK_FULL).GetString();
    const std::wstring lines[] = {
        L"download: image link 1: connection 2 received nothing for 10000 ms and was dropped at byte 0; its range is "
        L"asked for again from there in 1 s\r\n",
        L"download: image link 2: gave up (refused by the server): the server answered HTTP 404\r\n",
        L"download: image link 3: gave up (disk full): the partial file could not be written (" + diskFull + L")\r\n",
    };
    for (const std::wstring& line : lines) {
        for (int i = 0; i < 500 && m_log.Count(line) < 1; ++i)
            ::Sleep(2);
        EXPECT_EQ(m_log.Count(line), 1) << m_log.Text();
    }
    EXPECT_EQ(m_log.Count("fake://"), 0) << "an address in the log: " << m_log.Text();
}

TEST_F(DownloadRunnerTest, AnEmptyListIsDoneWithoutStartingTheEngine)
{
    EXPECT_EQ(Run(), (std::vector<std::wstring>{L"all done"}));
    EXPECT_EQ(m_host.engineStarts, 0);
}

TEST_F(DownloadRunnerTest, AnEngineThatCannotStartStopsTheTask)
{
    m_host.engine = nullptr;
    AddFile(L"image", {Link::Good});
    EXPECT_EQ(Run(), (std::vector<std::wstring>{L"engine not started"}));
    EXPECT_EQ(m_runner.GetRunState(), CDownloadRunner::kIdle);
    EXPECT_EQ(LogCount("迅雷模块初始化错误导致下载失败"), 1);
}

TEST_F(DownloadRunnerTest, AFileBelowItsMinimumSizeIsDeletedAndTheNextLinkTaken)
{
    COnlinefileinfo& record = AddFile(L"image", {Link::Good, Link::Good});
    record.limitSizeMb = 1;   // the scripted bytes are far below a megabyte
    EXPECT_EQ(Run(), (std::vector<std::wstring>{L"stopped at image code 6"}));
    EXPECT_EQ(Created().size(), 2u);
    EXPECT_EQ(::GetFileAttributesW(InPlace(L"image").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LogCount("小于极限大小1M直接跳过", 2), 2);
}

TEST_F(DownloadRunnerTest, PauseAndAQuickContinueLeaveOneMonitor)
{
    // A crawling first file: pause and continue at once, while the first monitor sleeps. Two
    // monitors would each finish the file, and the second file would be skipped unseen.
    DownloadTiming timing;
    timing.tickMs = 20;
    m_runner.SetTiming(timing);
    AddFile(L"image", {Link::Slow});
    AddFile(L"pe", {Link::Good});
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    m_runner.BeginDownloads(wParam, lParam);
    m_host.PostDownloadEvent(wParam, lParam);
    while (m_host.downloadingPasses < 2)
        ::Sleep(1);
    ASSERT_TRUE(m_runner.Pause());
    EXPECT_EQ(m_runner.GetRunState(), CDownloadRunner::kPaused);
    ASSERT_TRUE(m_runner.Continue());
    ASSERT_TRUE(m_host.WaitForEnd());
    EXPECT_EQ(m_host.Notes(), (std::vector<std::wstring>{L"finished image", L"finished pe", L"all done"}));
    EXPECT_EQ(scratch::ReadBytes(InPlace(L"pe")), kGoodBytes);
    EXPECT_EQ(Created().size(), 2u);
}

TEST_F(DownloadRunnerTest, AContinueThatTheEngineRefusesMovesToTheNextLink)
{
    AddFile(L"image", {Link::Stalled, Link::Good});
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        g_engine.refuseRestart = true;
    }
    // Passes long enough that the rules never give the stalled link up before the pause does:
    // the link taken next must be the one the refused continue moves to.
    DownloadTiming timing;
    timing.tickMs = 1000;
    m_runner.SetTiming(timing);
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    m_runner.BeginDownloads(wParam, lParam);
    m_host.PostDownloadEvent(wParam, lParam);
    while (Created().empty())
        ::Sleep(1);
    ASSERT_TRUE(m_runner.Pause());
    EXPECT_FALSE(m_runner.Continue());
    ASSERT_TRUE(m_host.WaitForEnd());
    EXPECT_EQ(m_host.Notes(), kDone);
    EXPECT_EQ(Created().size(), 2u);
}

// A run stopped while its finished file is being verified; the next run, with another file,
// begins while that verification is still under way or after it ended, and the page's queue may
// still hold what the old run posted. The old file's end must not count for the next run.
class StoppedRun : public DownloadRunnerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedRun, NothingOfItReachesTheNextOne)
{
    const bool nextBeginsDuringTheVerification = GetParam();
    HANDLE gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_host.verifying = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_host.verifyGate = gate;
    AddFile(L"image", {Link::Good});
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    m_runner.BeginDownloads(wParam, lParam);
    m_host.PostDownloadEvent(wParam, lParam);
    ASSERT_EQ(::WaitForSingleObject(m_host.verifying, 10000), WAIT_OBJECT_0);
    m_host.HoldEvents();
    m_runner.Stop();

    m_host.verifyGate = nullptr;
    m_runner.ClearTasks();
    AddFile(L"pe", {Link::Good});
    if (nextBeginsDuringTheVerification)
        m_runner.BeginDownloads(wParam, lParam);
    ::SetEvent(gate);
    m_runner.WaitForThreads();
    if (!nextBeginsDuringTheVerification)
        m_runner.BeginDownloads(wParam, lParam);
    m_host.HandleHeldEvents();
    m_host.PostDownloadEvent(wParam, lParam);
    ASSERT_TRUE(m_host.WaitForEnd());
    m_runner.WaitForThreads();
    EXPECT_EQ(m_host.Notes(), (std::vector<std::wstring>{L"finished pe", L"all done"}));
    EXPECT_EQ(scratch::ReadBytes(InPlace(L"pe")), kGoodBytes);
    ::CloseHandle(gate);
    ::CloseHandle(m_host.verifying);
}

INSTANTIATE_TEST_SUITE_P(NextRun, StoppedRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BeginsDuringTheVerification" : "BeginsAfterIt";
                         });

TEST_F(DownloadRunnerTest, StopEndsTheEngineTaskAndLaterEventsDoNothing)
{
    AddFile(L"image", {Link::Stalled});
    // The stalled link stays the runner's for a minute of passes: with the usual three, a test
    // thread that a loaded machine keeps waiting would miss the few milliseconds it is held.
    m_runner.SetSkipRules(60000, 100 * 1024);
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    m_runner.BeginDownloads(wParam, lParam);
    m_host.PostDownloadEvent(wParam, lParam);
    // The task is the runner's once the step has handed it over.
    for (int waited = 0; !m_runner.GetEngineTask() && waited < 10000; ++waited)
        ::Sleep(1);
    const EngineTaskHandle task = m_runner.GetEngineTask();
    ASSERT_NE(task, 0u) << "the runner never held the stalled link's engine task";
    m_runner.Stop();
    EXPECT_EQ(m_runner.GetRunState(), CDownloadRunner::kIdle);
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        EXPECT_TRUE(g_engine.tasks[task].deleted);
    }
    m_runner.RunStep(kDownloadNext, 0);
    EXPECT_EQ(Created().size(), 1u);
    EXPECT_TRUE(m_host.Notes().empty());
}

}  // namespace
