// The engine as the download pages use it: through the program's binding, against the loopback
// server, one behaviour per test.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include "tests/engine/EngineHarness.h"
#include "tests/support/ProgramDriver.h"

using namespace enginetest;

namespace {

// Counts the request-log lines that contain part anywhere, for example every line carrying
// "status=206".
int CountLines(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Bytes of partial data that a resume record vouches for (the record's format read on its own
// here, so a mistake in the engine's reader can't confirm itself).
long long RecordedBytes(const std::wstring& recordPath)
{
    std::istringstream lines(scratch::ReadBytes(recordPath));
    std::string line;
    long long done = 0;
    while (std::getline(lines, line)) {
        long long start = 0, end = 0, pos = 0;
        // Only "segment START END POS" lines count, and each adds POS-START. For example, "segment
        // 0 1572864 524288" adds 524288. Header, total, url and end lines fail to parse three
        // numbers and are skipped.
        if (sscanf(line.c_str(), "segment %lld %lld %lld", &start, &end, &pos) == 3)
            done += pos - start;
    }
    return done;
}

// True when every byte that the record vouches for is the served byte at that offset.
bool RecordedBytesMatch(const std::wstring& recordPath, const std::string& data, const std::string& served)
{
    std::istringstream lines(scratch::ReadBytes(recordPath));
    std::string line;
    while (std::getline(lines, line)) {
        long long start = 0, end = 0, pos = 0;
        if (sscanf(line.c_str(), "segment %lld %lld %lld", &start, &end, &pos) != 3)
            continue;
        // Comparing pos with the partial file's size first keeps compare from reading past the
        // data when start <= pos. A segment that reaches beyond the file fails the match.
        if (pos > static_cast<long long>(data.size()) || data.compare(start, pos - start, served, start, pos - start) != 0)
            return false;
    }
    return true;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes to path until the volume refuses.
void FillDisk(const std::wstring& path)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Writes 64 KiB blocks until WriteFile fails or writes nothing, which is when the volume is
    // full.
    const std::string block(64 << 10, 'x');
    DWORD written = 0;
    while (::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
    }
    ::CloseHandle(file);
}

unsigned long long FreeBytesIn(const std::wstring& folder)
{
    // available stays 0 if the query fails, because it is zero-initialized.
    ULARGE_INTEGER available = {};
    ::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr);
    return available.QuadPart;
}

class EngineDownload : public ::testing::Test {
protected:
    // The engine and server come from the Harness singleton and are shared by every test, so each
    // test must leave them as TearDown restores them.
    DownWrapper& engine = Harness::Get().Engine();
    EngineTestServer& server = Harness::Get().Server();
    testsupport::ScratchFolder folder;
    std::vector<EngineTaskHandle> tasks;

    // An empty log means the counts a test makes see only its own requests.
    void SetUp() override { server.ClearLog(); }
    void TearDown() override
    {
        // Every started task is stopped and deleted, including ones a test already deleted. For
        // those, the calls just fail, as DeleteFreesTheTask shows.
        for (EngineTaskHandle task : tasks) {
            engine.XL_ForceStopTask(task);
            engine.XL_DeleteTask(task);
        }
        // The speed limit and stall limit are shared engine settings changed by some tests, so
        // both go back to 0 here.
        engine.XL_SetSpeedLimit(0);
        Harness::Get().SetStallLimit(0);
    }

    EngineTaskHandle Start(const std::wstring& url, const std::wstring& name)
    {
        return Start(MakeParam(url, folder.Path(), name));
    }
    // EXPECT rather than ASSERT, so a failed create is recorded and its handle, even 0, is still
    // pushed and returned.
    EngineTaskHandle Start(const EngineTaskParam& param)
    {
        const EngineTaskHandle task = engine.XL_CreateTask(&param);
        EXPECT_NE(0u, task);
        EXPECT_TRUE(engine.XL_StartTask(task));
        tasks.push_back(task);
        return task;
    }
    std::wstring Saved(const std::wstring& name) const { return folder.Path() + L"\\" + name; }
    // Partial data lives under the wanted name plus ".vxdl", and its resume record under
    // ".vxdl.cfg".
    std::wstring Partial(const std::wstring& name) const { return Saved(name) + L".vxdl"; }
    std::wstring Record(const std::wstring& name) const { return Saved(name) + L".vxdl.cfg"; }
};

TEST_F(EngineDownload, WholeFileArrivesUnderItsNameOnlyWhenCompleteOverSeveralConnections)
{
    // 12 MiB, throttled per connection, so the engine has time to open several connections and the
    // test can look at the folder midway.
    const std::string bytes = MakeServedFile(L"whole.bin", 12 << 20, 1);
    // Throttled per connection, so the download lasts long enough to be watched.
    const EngineTaskHandle task = Start(server.Url(L"/files/whole.bin?rate=4000000"), L"whole.bin");

    int mostConnections = 0;
    int halfwayLooks = 0;
    bool finalNameEarly = false;
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [&](const EngineTaskInfo& now) {
        mostConnections = std::max(mostConnections, static_cast<int>(now.nConnections));
        // Far from the end, so the status read can't be older than the file's last rename.
        if (now.stat == EngineStateDownloading && now.nTotalDownload < now.nTotalSize / 2) {
            ++halfwayLooks;
            // A single look that finds the final name, or no partial file, is enough to fail the
            // test.
            finalNameEarly = finalNameEarly || FileExists(Saved(L"whole.bin")) || !FileExists(Partial(L"whole.bin"));
        }
        return now.stat == EngineStateComplete || now.stat == EngineStateError;
    }, 30000, &info));

    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    // This proves the midway check ran at least once. Otherwise, finalNameEarly being false would
    // prove nothing.
    EXPECT_GT(halfwayLooks, 0);
    EXPECT_FALSE(finalNameEarly) << "the wanted name appeared, or the partial name was missing, mid-download";
    EXPECT_GE(mostConnections, 2);
    EXPECT_EQ(static_cast<INT64>(bytes.size()), info.nTotalSize);
    EXPECT_EQ(static_cast<INT64>(bytes.size()), info.nTotalDownload);
    EXPECT_FLOAT_EQ(1.0f, info.fPercent);
    EXPECT_STREQ(L"whole.bin", info.szFilename);
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"whole.bin")) == bytes);
    EXPECT_EQ(server.Md5Of("whole.bin"), FileMd5Hex(Saved(L"whole.bin")));
    // Only the finished file may remain: neither the .vxdl data nor its .cfg record.
    EXPECT_EQ(std::vector<std::wstring>{L"whole.bin"}, folder.Entries()) << "partial data or record left behind";
    // At least two ranged (206) responses show the file really came over several connections.
    EXPECT_GE(CountLines(server.RequestLog(), "status=206"), 2);
}

TEST_F(EngineDownload, FollowsRedirectsAndFetchesSegmentsFromTheFinalAddress)
{
    const std::string bytes = MakeServedFile(L"moved.bin", 6 << 20, 2);
    // Held per connection, so the engine cuts the file into pieces for several connections.
    const EngineTaskHandle task = Start(server.Url(L"/redirect/3/files/moved.bin?rate=4000000"), L"moved.bin");
    EngineTaskInfo info = {};
    // The wait stops on state 4 or 1, so a task that fails is reported by the ASSERT with its
    // failure code rather than as a timeout.
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"moved.bin")) == bytes);
    const auto log = server.RequestLog();
    // Each of the three redirect hops is logged once. The segments must then be asked of the final
    // address with a range header, not of the redirecting link.
    EXPECT_EQ(3, CountLines(log, "GET /redirect/"));
    EXPECT_GE(CountLines(log, "GET /files/moved.bin?rate=4000000 range=bytes="), 2);

    INT64 size = 0;
    // The size query follows redirects too, and a link answered with 404 makes it return false.
    EXPECT_TRUE(engine.XL_GetFileSizeWithUrl(server.Url(L"/redirect/2/files/moved.bin").c_str(), &size));
    EXPECT_EQ(static_cast<INT64>(bytes.size()), size);
    EXPECT_FALSE(engine.XL_GetFileSizeWithUrl(server.Url(L"/files/absent.bin").c_str(), &size));
}

TEST_F(EngineDownload, FileOfUnannouncedSizeAndEmptyFileComplete)
{
    struct Case {
        const char* name;
        size_t size;
        const wchar_t* query;
    } cases[] = {
        {"chunked.bin", 3 << 20, L"?chunked=1"},
        {"empty.bin", 0, L""},
    };
    // Covers a chunked response that gives no length in advance and a zero-byte file. Both must
    // complete with the exact size and contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = Widen(c.name);
        const std::string bytes = MakeServedFile(name, c.size, 3);
        const EngineTaskHandle task = Start(server.Url(L"/files/" + name + c.query), name);
        EngineTaskInfo info = {};
        ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
        ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
        // Even for the chunked case, the total size must be known once the task completes.
        EXPECT_EQ(static_cast<INT64>(c.size), info.nTotalSize);
        EXPECT_TRUE(FileExists(Saved(name)));
        EXPECT_TRUE(scratch::ReadBytes(Saved(name)) == bytes);
    }
}

TEST_F(EngineDownload, LinksThatCannotBeFetchedEndInStateOneWithTheirReason)
{
    MakeServedFile(L"there.bin", 1000, 4);
    struct Case {
        const char* what;
        std::wstring url;
        std::wstring folder;
        std::wstring name;
        INT32 failure;
        INT32 httpStatus;
    };
    const std::wstring here = folder.Path();
    // Each case gives the failure code expected. The HTTP status is expected only where the server
    // answered, and 0 where no HTTP reply came.
    std::vector<Case> cases = {
        {"missing file", server.Url(L"/files/absent.bin"), here, L"a.bin", EngineFailureHttpStatus, 404},
        {"server error", server.Url(L"/files/there.bin?status=500"), here, L"b.bin", EngineFailureHttpStatus, 500},
        {"empty link", L"", here, L"c.bin", EngineFailureBadTask, 0},
        {"not a web link", L"ftp://127.0.0.1/there.bin", here, L"d.bin", EngineFailureBadTask, 0},
        {"missing folder", server.Url(L"/files/there.bin"), here + L"\\absent", L"e.bin", EngineFailureBadTask, 0},
        {"name leaving the folder", server.Url(L"/files/there.bin"), here, L"..\\f.bin", EngineFailureBadTask, 0},
        {"empty name", server.Url(L"/files/there.bin"), here, L"", EngineFailureBadTask, 0},
        {"nothing listening", L"http://127.0.0.1:1/files/there.bin", here, L"g.bin", EngineFailureConnection, 0},
        {"server that breaks off before the first byte", server.Url(L"/files/there.bin?drop_after=0"), here, L"j.bin",
         EngineFailureConnection, 0},
    };
    // The TLS cases run only when the server offers those endpoints.
    if (server.Has("untrusted"))
        cases.push_back({"untrusted certificate", server.Url(L"/files/there.bin", "untrusted"), here, L"h.bin",
                         EngineFailureCertificate, 0});
    if (server.Has("wronghost"))
        cases.push_back({"certificate of another host", server.Url(L"/files/there.bin", "wronghost"), here, L"i.bin",
                         EngineFailureCertificate, 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineTaskHandle task = Start(MakeParam(c.url, c.folder, c.name));
        EngineTaskInfo info = {};
        // The wait ends once the task has left states 5 and 3, and whatever state it reaches must
        // be the error state.
        ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat != 5 && i.stat != 3; }, 15000, &info));
        EXPECT_EQ(EngineStateError, info.stat);
        EXPECT_EQ(c.failure, info.failCode);
        EXPECT_EQ(c.httpStatus, info.nHttpStatus);
        // An empty name is skipped because folder plus a backslash would name the folder itself.
        if (!c.name.empty()) {
            EXPECT_FALSE(FileExists(c.folder + L"\\" + c.name));
        }
    }
    // This confirms the "..\\f.bin" case wrote nothing into the parent of the scratch folder.
    EXPECT_FALSE(FileExists(here + L"\\..\\f.bin"));
}

TEST_F(EngineDownload, HttpsIsTrustedThroughTheGivenCaAndOnlyThroughIt)
{
    if (!server.Has("https"))
        GTEST_SKIP() << "no test CA at " << EngineTestServer::CaFolder() << " (scripts/setup makes it)";
    const std::string bytes = MakeServedFile(L"secure.bin", 3 << 20, 5);
    const EngineTaskHandle task = Start(server.Url(L"/files/secure.bin", "https"), L"secure.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"secure.bin")) == bytes);

    // A small file comes in one burst of TLS records, read from the socket in one go, and the
    // server keeps the connection open after it: the records already read still end the file.
    const std::string small = MakeServedFile(L"small.bin", 100 << 10, 7);
    const EngineTaskHandle burst = Start(server.Url(L"/files/small.bin?burst=1", "https"), L"small.bin");
    ASSERT_TRUE(WaitUntil(burst, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 15000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"small.bin")) == small);

    // A throttled server's records come in pieces over many rounds of the engine, each round
    // refilling the read buffer once: records cut anywhere still end the file whole.
    const std::string slow = MakeServedFile(L"slow.bin", 3 << 20, 9);
    const EngineTaskHandle trickle = Start(server.Url(L"/files/slow.bin?rate=3000000", "https"), L"slow.bin");
    ASSERT_TRUE(WaitUntil(trickle, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"slow.bin")) == slow);

    // Without the CA the same server is a stranger.
    engine.XL_SetTrustedCaPem(nullptr, 0);
    const EngineTaskHandle refused = Start(server.Url(L"/files/secure.bin", "https"), L"refused.bin");
    const bool ended = WaitUntil(refused, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 15000, &info);
    const std::string pem = EngineTestServer::ReadCaPem();
    engine.XL_SetTrustedCaPem(pem.data(), static_cast<UINT32>(pem.size()));
    ASSERT_TRUE(ended);
    EXPECT_EQ(EngineStateError, info.stat);
    EXPECT_EQ(EngineFailureCertificate, info.failCode);
}

// An https link ends on http only when the task block allows it (a file whose MD5 is checked).
TEST_F(EngineDownload, PlainRedirectOnlyWhenTheTaskAllowsIt)
{
    if (!server.Has("https"))
        GTEST_SKIP() << "no test CA at " << EngineTestServer::CaFolder() << " (scripts/setup makes it)";
    const std::string bytes = MakeServedFile(L"checked.bin", 1 << 20, 9);
    const std::wstring link = server.Url(L"/to-http/files/checked.bin", "https");
    EngineTaskInfo info = {};
    // Without permission, the redirect from https to http must fail as a connection failure and
    // create no file.
    const EngineTaskHandle refused = Start(link, L"refused.bin");
    ASSERT_TRUE(WaitUntil(refused, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 15000, &info));
    EXPECT_EQ(EngineStateError, info.stat);
    EXPECT_EQ(EngineFailureConnection, info.failCode);
    EXPECT_FALSE(FileExists(Saved(L"refused.bin")));

    EngineTaskParam param = MakeParam(link, folder.Path(), L"checked.bin");
    // The same link with nPlainRedirectAllowed set must follow the redirect and deliver the whole
    // file.
    param.nPlainRedirectAllowed = 1;
    const EngineTaskHandle allowed = Start(param);
    ASSERT_TRUE(WaitUntil(allowed, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"checked.bin")) == bytes);
}

TEST_F(EngineDownload, ForceStopPausesAtOnceAndStartContinuesWhereItStopped)
{
    const std::string bytes = MakeServedFile(L"paused.bin", 4 << 20, 6);
    const EngineTaskHandle task = Start(server.Url(L"/files/paused.bin?rate=400000"), L"paused.bin");
    // At 400000 per connection, waiting for 1 MiB leaves most of the 4 MiB still to come when the
    // stop arrives.
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.nTotalDownload >= (1 << 20); }, 20000));

    ASSERT_TRUE(engine.XL_ForceStopTask(task));
    // Queried right after the stop returns, so the paused state must already hold and may not
    // follow later.
    const EngineTaskInfo paused = Query(task);
    EXPECT_EQ(EngineStatePaused, paused.stat);
    const long long sizeAtStop = FileSizeOf(Partial(L"paused.bin"));
    ::Sleep(700);
    EXPECT_EQ(sizeAtStop, FileSizeOf(Partial(L"paused.bin"))) << "written to after the stop";
    EXPECT_EQ(paused.nTotalDownload, Query(task).nTotalDownload);
    // The record must vouch for exactly the bytes the task reports, neither more nor fewer.
    EXPECT_EQ(paused.nTotalDownload, RecordedBytes(Record(L"paused.bin")));

    server.ClearLog();
    ASSERT_TRUE(engine.XL_StartTask(task));
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"paused.bin")) == bytes);
    const auto log = server.RequestLog();
    // No request may start at byte 0. At least one If-Range with a quoted validator shows the
    // continuation was tied to the same file.
    EXPECT_EQ(0, CountLines(log, "range=bytes=0-")) << "started over instead of continuing";
    EXPECT_GE(CountLines(log, "if-range=\""), 1);
}

TEST_F(EngineDownload, DeleteFreesTheTaskAndDelTempFileRemovesItsPartialData)
{
    MakeServedFile(L"deleted.bin", 4 << 20, 7);
    const EngineTaskParam param = MakeParam(server.Url(L"/files/deleted.bin?rate=400000"), folder.Path(), L"deleted.bin");
    const EngineTaskHandle task = Start(param);
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.nTotalDownload >= (512 << 10); }, 20000));
    engine.XL_ForceStopTask(task);
    // After the delete, the handle is dead for query, start and delete, while its partial data and
    // record stay on disk.
    ASSERT_TRUE(engine.XL_DeleteTask(task));

    EngineTaskInfo info = {};
    EXPECT_FALSE(engine.XL_QueryTaskInfoEx(task, &info));
    EXPECT_FALSE(engine.XL_StartTask(task));
    EXPECT_FALSE(engine.XL_DeleteTask(task));
    EXPECT_TRUE(FileExists(Partial(L"deleted.bin"))) << "partial data is kept for the next link";
    EXPECT_TRUE(FileExists(Record(L"deleted.bin")));

    // A live task holds its partial data.
    const EngineTaskHandle holder = Start(param);
    EXPECT_FALSE(engine.XL_DelTempFile(&param));
    engine.XL_ForceStopTask(holder);
    engine.XL_DeleteTask(holder);

    // Once no task holds it, DelTempFile removes both the partial data and its record.
    EXPECT_TRUE(engine.XL_DelTempFile(&param));
    EXPECT_FALSE(FileExists(Partial(L"deleted.bin")));
    EXPECT_FALSE(FileExists(Record(L"deleted.bin")));
}

TEST_F(EngineDownload, ContinuesAfterTheEngineProcessWasKilledMidFile)
{
    const std::string bytes = MakeServedFile(L"killed.bin", 6 << 20, 8);
    const std::wstring url = server.Url(L"/files/killed.bin?rate=300000");
    const std::wstring commandLine = L"\"" + testsupport::TestProgramDir() + L"EngineChild.exe\" \"" +
                                     testsupport::BuiltProgramPath(L"xldl.dll") + L"\" \"" + url + L"\" \"" +
                                     folder.Path() + L"\" killed.bin";
    {
        // Leaving this scope ends the child while it is still downloading, since EngineChild never
        // exits by itself.
        testsupport::RunningProgram child(commandLine);
        ASSERT_TRUE(child.Started());
        const DWORD start = ::GetTickCount();
        // Polls the record every 100 ms until it vouches for 1 MiB or 20 s pass. Unsigned tick
        // subtraction stays correct across a wrap.
        while (RecordedBytes(Record(L"killed.bin")) < (1 << 20) && ::GetTickCount() - start < 20000)
            ::Sleep(100);
        ASSERT_GE(RecordedBytes(Record(L"killed.bin")), 1 << 20);
    }   // killed here, without a chance to clean up

    server.ClearLog();
    // The link drops the rate limit, so the rest arrives quickly. The data left by the killed
    // process must still be continued, not fetched from byte 0.
    const EngineTaskHandle task = Start(server.Url(L"/files/killed.bin"), L"killed.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"killed.bin")) == bytes);
    EXPECT_EQ(0, CountLines(server.RequestLog(), "range=bytes=0-")) << "started over instead of continuing";
}

TEST_F(EngineDownload, ServerWithoutRangesIsFetchedOnOneConnectionAndStartsOverAfterAPause)
{
    const std::string bytes = MakeServedFile(L"plain.bin", 4 << 20, 9);
    // ranges=0 makes the server answer without range support, so the engine has to use a single
    // connection.
    const EngineTaskHandle task = Start(server.Url(L"/files/plain.bin?ranges=0&rate=1000000"), L"plain.bin");
    int mostConnections = 0;
    ASSERT_TRUE(WaitUntil(task, [&](const EngineTaskInfo& i) {
        mostConnections = std::max(mostConnections, static_cast<int>(i.nConnections));
        return i.nTotalDownload >= (1 << 20);
    }, 20000));
    engine.XL_ForceStopTask(task);
    ASSERT_TRUE(engine.XL_StartTask(task));
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [&](const EngineTaskInfo& i) {
        mostConnections = std::max(mostConnections, static_cast<int>(i.nConnections));
        return i.stat == 4 || i.stat == 1;
    }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"plain.bin")) == bytes);
    // mostConnections is tracked through both waits, so no moment in either run may show more than
    // one connection.
    EXPECT_EQ(1, mostConnections);
    const auto log = server.RequestLog();
    // There are exactly two requests, both full 200 answers: the first fetch and the fresh start
    // after the pause.
    EXPECT_EQ(2, static_cast<int>(log.size()));
    EXPECT_EQ(2, CountLines(log, "status=200"));
}

TEST_F(EngineDownload, StalledServerShowsSpeedZeroAndTheTaskWaitsForTheCaller)
{
    MakeServedFile(L"stalled.bin", 4 << 20, 10);
    const EngineTaskHandle task = Start(server.Url(L"/files/stalled.bin?stall_after=300000"), L"stalled.bin");
    EngineTaskInfo info = {};
    // Waits until state 3 has data before watching the speed, so the stall comes after real
    // progress.
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 3 && i.nTotalDownload > 0; }, 10000));
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.nSpeed == 0; }, 5000, &info));
    EXPECT_EQ(EngineStateDownloading, info.stat);
    ::Sleep(3000);
    info = Query(task);
    EXPECT_EQ(EngineStateDownloading, info.stat) << "the engine gave up a stalled link by itself";
    EXPECT_EQ(0, info.nSpeed);

    // The stop does not wait for the stalled link (the server keeps it open); the bound leaves
    // room for a loaded machine.
    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(engine.XL_ForceStopTask(task));
    EXPECT_TRUE(engine.XL_DeleteTask(task));
    // Unsigned tick subtraction. The stop and delete together must return well within 20 s, even
    // though the server holds the link open.
    EXPECT_LT(::GetTickCount() - start, 20000u);
}

TEST_F(EngineDownload, SpeedLimitHoldsTheRateUntilLifted)
{
    const std::string bytes = MakeServedFile(L"limited.bin", 4 << 20, 11);
    // The rate check below expects 256 * 1024 bytes per second, so the limit is given in KiB per
    // second.
    engine.XL_SetSpeedLimit(256);
    const EngineTaskHandle task = Start(server.Url(L"/files/limited.bin"), L"limited.bin");
    ASSERT_TRUE(WaitForState(task, EngineStateDownloading, 10000));
    ::Sleep(1000);
    const INT64 before = Query(task).nTotalDownload;
    const DWORD start = ::GetTickCount();
    ::Sleep(3000);
    const INT64 after = Query(task).nTotalDownload;
    // Measured over about 3 s after a 1 s settle. For example, 786432 bytes in 3000 ms gives
    // 262144, right at the target, and 15% either way is allowed.
    const double rate = (after - before) * 1000.0 / (::GetTickCount() - start);
    EXPECT_NEAR(256.0 * 1024, rate, 256.0 * 1024 * 0.15);

    // Lifting the limit must let the rest of the 4 MiB finish within 10 s.
    engine.XL_SetSpeedLimit(0);
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 10000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"limited.bin")) == bytes);
}

TEST_F(EngineDownload, OneTaskCompletesWhileAnotherIsPaused)
{
    const std::string first = MakeServedFile(L"first.bin", 4 << 20, 12);
    const std::string second = MakeServedFile(L"second.bin", 1 << 20, 13);
    const EngineTaskHandle paused = Start(server.Url(L"/files/first.bin?rate=400000"), L"first.bin");
    ASSERT_TRUE(WaitUntil(paused, [](const EngineTaskInfo& i) { return i.nTotalDownload > 0; }, 10000));
    engine.XL_ForceStopTask(paused);

    const EngineTaskHandle other = Start(server.Url(L"/files/second.bin"), L"second.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(other, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 20000, &info));
    EXPECT_EQ(EngineStateComplete, info.stat);
    // The finished second task must not have woken the paused first one.
    EXPECT_EQ(EngineStatePaused, Query(paused).stat);
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"second.bin")) == second);

    engine.XL_StartTask(paused);
    ASSERT_TRUE(WaitUntil(paused, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    EXPECT_EQ(EngineStateComplete, info.stat);
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"first.bin")) == first);
}

TEST_F(EngineDownload, PartialDataOfAnOlderFileIsNotContinuedWithANewerOne)
{
    MakeServedFile(L"changing.bin", 4 << 20, 15);
    const EngineTaskHandle task = Start(server.Url(L"/files/changing.bin?rate=400000"), L"changing.bin");
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.nTotalDownload >= (1 << 20); }, 20000));
    engine.XL_ForceStopTask(task);

    ::Sleep(20);   // a new modification time, so the server's validators change
    const std::string newer = MakeServedFile(L"changing.bin", 4 << 20, 16);
    ASSERT_TRUE(engine.XL_StartTask(task));
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    // After the restart, every byte must come from the newer file. The engine has to drop the old
    // partial data rather than continue it.
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"changing.bin")) == newer) << "old and new bytes spliced together";
}

TEST_F(EngineDownload, ServerThatRefusesExtraConnectionsIsServedByTheOnesItAccepts)
{
    const std::string bytes = MakeServedFile(L"guarded.bin", 12 << 20, 17);
    // max_conns=2 makes the server refuse connections beyond two. The rest of the 12 MiB must come
    // through the two it accepts.
    const EngineTaskHandle task = Start(server.Url(L"/files/guarded.bin?max_conns=2&rate=4000000"), L"guarded.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode << " status " << info.nHttpStatus;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"guarded.bin")) == bytes);
    // At least one 503 shows the engine really hit the limit, so the test proves something.
    EXPECT_GE(CountLines(server.RequestLog(), "status=503"), 1) << "the limit was never reached";
}

// The refusals of the extra connections arrive after the accepted one has finished its range:
// the refused ranges are asked for again on the one connection the server takes.
TEST_F(EngineDownload, RangesRefusedAfterTheAcceptedConnectionFinishedAreFetchedAgain)
{
    const std::string bytes = MakeServedFile(L"late503.bin", 4 << 20, 19);
    // max_conns=1 with refuse_delay=1500 delays the 503s until after the one accepted connection
    // may already have finished its own range.
    const EngineTaskHandle task =
        Start(server.Url(L"/files/late503.bin?max_conns=1&refuse_delay=1500&rate=4000000"), L"late503.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode << " status " << info.nHttpStatus;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"late503.bin")) == bytes);
    EXPECT_GE(CountLines(server.RequestLog(), "status=503"), 1) << "the limit was never reached";
}

TEST_F(EngineDownload, LinkAndNameOutsideAscii)
{
    const std::wstring name = L"\x7cfb\x7edf\x955c\x50cf.bin";   // a Chinese file name
    const std::string bytes = MakeServedFile(name, 3 << 20, 18);
    const EngineTaskHandle task = Start(server.Url(L"/files/" + name), name);
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode << " status " << info.nHttpStatus;
    EXPECT_EQ(name, info.szFilename);
    EXPECT_TRUE(scratch::ReadBytes(Saved(name)) == bytes);
}

TEST_F(EngineDownload, UnInitTwiceIsHarmlessAndInitStartsAfresh)
{
    MakeServedFile(L"again.bin", 1 << 20, 14);
    const EngineTaskHandle before = Start(server.Url(L"/files/again.bin?rate=100000"), L"again.bin");
    // A second UnInit must also succeed, and after it the earlier task and any new creation
    // (handle 0) are gone.
    EXPECT_TRUE(engine.XL_UnInit());
    EXPECT_TRUE(engine.XL_UnInit());
    EngineTaskInfo info = {};
    EXPECT_FALSE(engine.XL_QueryTaskInfoEx(before, &info));
    const EngineTaskParam param = MakeParam(server.Url(L"/files/again.bin"), folder.Path(), L"again.bin");
    EXPECT_EQ(0u, engine.XL_CreateTask(&param));

    ASSERT_TRUE(engine.XL_Init());
    EXPECT_FALSE(engine.XL_QueryTaskInfoEx(before, &info)) << "tasks do not outlive the engine";
    // A new handle after Init must differ from the one that died with the engine.
    const EngineTaskHandle after = Start(param);
    EXPECT_NE(before, after);
    ASSERT_TRUE(WaitUntil(after, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 20000, &info));
    EXPECT_EQ(EngineStateComplete, info.stat);
}

TEST_F(EngineDownload, ConnectionsThatAllBreakOffAfterSomeDataAreRetriedUntilTheFileIsWhole)
{
    const std::string bytes = MakeServedFile(L"broken.bin", 8 << 20, 19);
    // Every response ends after 700 KB, on every connection at about the same time.
    const EngineTaskHandle task = Start(server.Url(L"/files/broken.bin?drop_after=700000"), L"broken.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 60000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"broken.bin")) == bytes);
    EXPECT_GE(CountLines(server.RequestLog(), "status=206"), 12) << "fewer requests than the file needs";
}

TEST_F(EngineDownload, HungConnectionIsDroppedAndItsRangeFetchedAgainFromWhereItStopped)
{
    // Connections that send nothing for 1500 ms count as hung. The setting is reset in TearDown.
    Harness::Get().SetStallLimit(1500);
    const std::string bytes = MakeServedFile(L"hung.bin", 8 << 20, 20);
    // The connection for bytes 0- goes silent after 300000 bytes; the others are served whole.
    const EngineTaskHandle task = Start(server.Url(L"/files/hung.bin?stall_start_after=300000"), L"hung.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info))
        << "stuck at " << info.nTotalDownload << " of " << info.nTotalSize;
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(Saved(L"hung.bin")) == bytes);
    // The hung range must be asked for again from byte 300000 exactly, where its data stopped.
    EXPECT_GE(CountLines(server.RequestLog(), "range=bytes=300000-"), 1);
}

TEST_F(EngineDownload, ServerWithoutRangesThatAlwaysBreaksOffEndsInStateOne)
{
    // 2 MB announced, 1 MB sent, then closed: every restart ends the same way.
    MakeServedFile(L"short.bin", 2 << 20, 21);
    // Without ranges, every restart sends the whole file again and breaks off at the same point,
    // so the task must give up instead of looping.
    const EngineTaskHandle task = Start(server.Url(L"/files/short.bin?ranges=0&drop_after=1000000"), L"short.bin");
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info))
        << "still restarting the whole file";
    EXPECT_EQ(EngineStateError, info.stat);
    EXPECT_EQ(EngineFailureConnection, info.failCode);
    // Data that can't be continued without ranges must be removed, and the record with it.
    EXPECT_TRUE(folder.Entries().empty()) << "partial data that can't be continued was left behind";
}

TEST_F(EngineDownload, ResumedSegmentedFileAsksOnlyForTheRoomItStillHasToGrow)
{
    // A 7 MiB volume, so free room is small enough to tell the growth needed from the bytes still
    // missing.
    QuotaFolder quota(server, 7 << 20);
    if (!quota.Ready())
        GTEST_SKIP() << "no small file system: " << quota.Refusal();
    const long long total = 6 << 20;
    // total 6 MiB and quarter 1.5 MiB, so the segments start at 0, 1.5, 3 and 4.5 MiB, each with
    // 512 KiB done.
    const long long quarter = total / 4;
    const long long done = 512 << 10;
    const std::string bytes = MakeServedFile(L"grown.bin", static_cast<size_t>(total), 22);
    const std::wstring url = server.Url(L"/files/grown.bin");

    // Four segments, each with its first 512 KiB fetched: 2 MiB done, while the file already
    // reaches 5 MiB and takes that room, as a partial file does on Windows.
    std::string partial(static_cast<size_t>(3 * quarter + done), '\0');
    // The record has a header, the total, the link, an empty validator, one segment line per
    // quarter and an end line, in the format RecordedBytes reads.
    std::string record = "varnix-engine-resume 1\ntotal " + std::to_string(total) + "\nurl " +
                         std::string(url.begin(), url.end()) + "\nvalidator \n";
    for (long long start = 0; start < total; start += quarter) {
        partial.replace(static_cast<size_t>(start), static_cast<size_t>(done), bytes, static_cast<size_t>(start),
                        static_cast<size_t>(done));
        record += "segment " + std::to_string(start) + " " + std::to_string(start + quarter) + " " +
                  std::to_string(start + done) + "\n";
    }
    record += "end\n";
    WriteFileBytes(quota.Path() + L"\\grown.bin.vxdl", partial);
    WriteFileBytes(quota.Path() + L"\\grown.bin.vxdl.cfg", record);
    const unsigned long long room = FreeBytesIn(quota.Path());
    // Free room must be under 6 - 4 * 0.5 = 4 MiB, the bytes still missing, yet at least 6 - 5 = 1
    // MiB, the growth the file still needs. So the engine succeeds only if it asks for the growth
    // alone.
    ASSERT_LT(room, static_cast<unsigned long long>(total - 4 * done)) << "the folder has room for the whole rest";
    ASSERT_GE(room, static_cast<unsigned long long>(total) - partial.size());

    const EngineTaskHandle task = Start(MakeParam(url, quota.Path(), L"grown.bin"));
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(quota.Path() + L"\\grown.bin") == bytes);
    EXPECT_EQ(0, CountLines(server.RequestLog(), "range=bytes=0-")) << "started over instead of continuing";
}

TEST_F(EngineDownload, DiskFullMidFileKeepsPartialDataWithItsRecordAndContinuesOnceThereIsRoom)
{
    QuotaFolder quota(server, 6 << 20);
    if (!quota.Ready())
        GTEST_SKIP() << "no small file system: " << quota.Refusal();
    const std::string bytes = MakeServedFile(L"full.bin", 4 << 20, 23);
    const std::wstring partial = quota.Path() + L"\\full.bin.vxdl";
    const std::wstring record = partial + L".cfg";
    const std::wstring filler = quota.Path() + L"\\filler.bin";

    const EngineTaskHandle task =
        Start(MakeParam(server.Url(L"/files/full.bin?rate=200000"), quota.Path(), L"full.bin"));
    // Waits on the record rather than the task, so at least 1 MiB is vouched for on disk before
    // the volume fills.
    ASSERT_TRUE(WaitUntil(task, [&](const EngineTaskInfo&) { return RecordedBytes(record) >= (1 << 20); }, 20000));
    FillDisk(filler);
    EngineTaskInfo info = {};
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 20000, &info));
    ASSERT_EQ(EngineStateError, info.stat);
    // A full volume must end the task with the disk-full failure, not a generic error.
    EXPECT_EQ(EngineFailureDiskFull, info.failCode);
    ASSERT_TRUE(FileExists(partial));
    ASSERT_TRUE(FileExists(record)) << "partial data kept without the record that continues it";
    // Every byte the record vouches for must really be in the partial file. A record ahead of the
    // data would splice wrong bytes on continuing.
    EXPECT_TRUE(RecordedBytesMatch(record, scratch::ReadBytes(partial), bytes)) << "the record vouches for bytes not on the disk";

    // Room again: another link of the same file continues the data.
    ASSERT_TRUE(::DeleteFileW(filler.c_str()));
    server.ClearLog();
    const EngineTaskHandle again = Start(MakeParam(server.Url(L"/files/full.bin"), quota.Path(), L"full.bin"));
    ASSERT_TRUE(WaitUntil(again, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 30000, &info));
    ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
    EXPECT_TRUE(scratch::ReadBytes(quota.Path() + L"\\full.bin") == bytes);
    EXPECT_EQ(0, CountLines(server.RequestLog(), "range=bytes=0-")) << "started over instead of continuing";
}

TEST_F(EngineDownload, DeletedTaskLeavesNoPartialDataThatCannotBeContinued)
{
    MakeServedFile(L"gone.bin", 4 << 20, 24);
    struct Case {
        const char* what;
        const wchar_t* query;
        INT64 receivedFirst;
    } cases[] = {
        {"server without ranges", L"?ranges=0&rate=400000", 512 << 10},
        {"nothing received yet", L"?stall_after=0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so an entry left by one case cannot show up in the next.
        testsupport::ScratchFolder own;
        const EngineTaskHandle task = Start(MakeParam(server.Url(std::wstring(L"/files/gone.bin") + c.query),
                                                      own.Path(), L"gone.bin"));
        ASSERT_TRUE(WaitUntil(task, [&](const EngineTaskInfo& i) {
            // Waits for state 3 or 5 with at least receivedFirst bytes. With 0, the first such
            // query ends the wait.
            return (i.stat == 3 || i.stat == 5) && i.nTotalDownload >= c.receivedFirst;
        }, 20000));
        engine.XL_ForceStopTask(task);
        ASSERT_TRUE(engine.XL_DeleteTask(task));
        EXPECT_TRUE(own.Entries().empty()) << "partial data without a record to continue it";
    }
}

}  // namespace

// The digest taken while the file was written must be the finished file's MD5 however its bytes
// arrived: out of order over several connections, retried after breaks, continued after a
// pause (from the resume record), or started over by a server without ranges.
TEST_F(EngineDownload, DigestTakenWhileWritingIsTheFinishedFilesMd5)
{
    // The digest entry point is optional in the binding, so its absence is reported here rather
    // than as a crash.
    ASSERT_NE(nullptr, engine.XL_QueryTaskMd5);
    struct Case {
        const wchar_t* name;
        const wchar_t* query;
        size_t size;
        bool pauseMidway;
    };
    // Four cases: a 40 MiB file in pieces, breaks every 700000 bytes, a pause and continue, and a
    // no-ranges file that starts over after its pause.
    const Case cases[] = {
        {L"pieces.bin", L"rate=3000000", 40 << 20, false},
        {L"breaks.bin", L"drop_after=700000", 8 << 20, false},
        {L"resumed.bin", L"rate=2000000", 6 << 20, true},
        {L"noranges.bin", L"ranges=0&rate=2000000", 3 << 20, true},
    };
    // The seed rises once per case, 41 to 44, so every served file has different contents.
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        const std::string bytes = MakeServedFile(c.name, c.size, ++seed);
        const EngineTaskHandle task = Start(server.Url(std::wstring(L"/files/") + c.name + L"?" + c.query), c.name);
        ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.nTotalDownload >= (1 << 20); }, 30000));
        INT64 length = 0;
        wchar_t digest[33] = {};
        // While the file is still incomplete, the digest query must refuse.
        EXPECT_FALSE(engine.XL_QueryTaskMd5(task, 0, &length, digest)) << "a digest before the file is whole";
        if (c.pauseMidway) {
            ASSERT_TRUE(engine.XL_ForceStopTask(task));
            ASSERT_TRUE(engine.XL_StartTask(task));
        }
        EngineTaskInfo info = {};
        ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 60000, &info));
        ASSERT_EQ(EngineStateComplete, info.stat) << "failure " << info.failCode;
        ASSERT_TRUE(scratch::ReadBytes(Saved(c.name)) == bytes);
        ASSERT_TRUE(engine.XL_QueryTaskMd5(task, 30000, &length, digest));
        EXPECT_EQ(static_cast<INT64>(c.size), length);
        std::string expected = server.Md5Of(std::string(c.name, c.name + wcslen(c.name)));
        // The server's hex digest is uppercased before the compare, so the engine's digest must be
        // uppercase hex with the same digits.
        for (char& digit : expected)
            digit = static_cast<char>(toupper(static_cast<unsigned char>(digit)));
        EXPECT_EQ(expected, std::string(digest, digest + wcslen(digest)));
    }
}
