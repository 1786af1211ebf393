// What the engine tells of a task's way for the program's log: every retry, stall, refusal,
// restart without ranges and give-up, as a named event with its connection and its reason in
// words, and never with the link's address.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/engine/EngineHarness.h"
#include "tests/support/ProgramDriver.h"

using namespace enginetest;

namespace {

// Each wide character is converted to one char on its own, so only ASCII text comes out readable;
// it is used just to build failure messages.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring TextOf(const EngineTaskEvent& event)
{
    // The event's text is a fixed array that need not end in a terminator, so wcsnlen stops at the
    // array's capacity and a full array still yields a string of exactly that length.
    return std::wstring(event.text, wcsnlen(event.text, sizeof(event.text) / sizeof(event.text[0])));
}

std::string Describe(const std::vector<EngineTaskEvent>& events)
{
    // Builds one line per event with its kind, connection and text, so a failed expectation shows
    // everything the task reported.
    std::string lines;
    for (const EngineTaskEvent& event : events)
        lines += "  kind " + std::to_string(event.kind) + " connection " + std::to_string(event.connection) + ": " +
                 Narrow(TextOf(event)) + "\n";
    return lines;
}

// Where the task is sent.
struct Setting {
    const wchar_t* served;        // the file the server has, or null
    // The served file's length in bytes, given to MakeServedFile; 2 << 20 is the 2 MB of the
    // no-ranges case.
    size_t size;
    const wchar_t* path;          // on the server, with options; null: a port nobody listens on
    // Passed to the harness's SetStallLimit before the task starts; TearDown sets it back to 0 so
    // one case's limit does not reach the next.
    UINT32 stallLimitMs;          // 0: the engine's default
    bool missingFolder;           // saved into a folder that does not exist
    bool partialNameTaken;        // a folder stands where the partial data would be written
};

// An event that must be among the task's.
struct Expected {
    EngineEventKind kind;
    int connection;               // -1: any
    const wchar_t* words;         // part of its text
    // Compared exactly, so cases whose event carries no status expect 0.
    INT32 httpStatus;
    // Also compared exactly; 0 unless the case expects a specific system error such as
    // ERROR_ACCESS_DENIED.
    UINT32 systemError;
};

// One named run: what labels it and, with every non-alphanumeric character turned to '_', names
// the test instance; endState is the stat the task must finish in.
struct EventCase {
    const char* what;
    Setting setting;
    INT32 endState;
    Expected event;
};

// gtest prints a parameter through this, so failure output shows the case's label rather than the
// struct's bytes.
void PrintTo(const EventCase& eventCase, std::ostream* out)
{
    *out << eventCase.what;
}

class EngineEvents : public ::testing::TestWithParam<EventCase> {
protected:
    DownWrapper& engine = Harness::Get().Engine();
    EngineTestServer& server = Harness::Get().Server();
    testsupport::ScratchFolder folder;
    // Stays 0 when an assertion returns before the task is created, and TearDown passes it to stop
    // and delete either way.
    EngineTaskHandle task = 0;

    // Runs after every case, even one that stopped at a failed ASSERT, so the task is stopped,
    // then deleted, and the stall limit restored.
    void TearDown() override
    {
        engine.XL_ForceStopTask(task);
        engine.XL_DeleteTask(task);
        Harness::Get().SetStallLimit(0);
    }

    // Drains the queue in batches of 4 until a call returns 0; with 9 events queued the calls
    // return 4, 4, 1 and then 0.
    std::vector<EngineTaskEvent> TakeAll()
    {
        std::vector<EngineTaskEvent> events;
        EngineTaskEvent batch[4];
        for (UINT32 taken; (taken = engine.XL_TakeTaskEvents(task, batch, 4)) > 0;)
            events.insert(events.end(), batch, batch + taken);
        return events;
    }
};

TEST_P(EngineEvents, TellWhatBefellTheTaskWithTheReasonAndWithoutTheAddress)
{
    const Setting& setting = GetParam().setting;
    const Expected& expected = GetParam().event;
    // The engine must provide the events entry point; otherwise every later call to it would go
    // through a null pointer.
    ASSERT_NE(nullptr, engine.XL_TakeTaskEvents);
    Harness::Get().SetStallLimit(setting.stallLimitMs);
    if (setting.served)
        MakeServedFile(setting.served, setting.size, 31);
    // With no path, the URL points at port 1 on the loopback address, where nothing listens, so
    // every connection attempt fails.
    const std::wstring url =
        setting.path ? server.Url(setting.path) : std::wstring(L"http://127.0.0.1:1/files/absent.bin");
    // Appends a subfolder that is never created, so the engine is handed a save folder that does
    // not exist.
    const std::wstring saveFolder = setting.missingFolder ? folder.Path() + L"\\absent" : folder.Path();
    if (setting.partialNameTaken)
        ASSERT_TRUE(::CreateDirectoryW((saveFolder + L"\\events.bin.vxdl").c_str(), nullptr));
    const EngineTaskParam param = MakeParam(url, saveFolder, L"events.bin");
    task = engine.XL_CreateTask(&param);
    ASSERT_TRUE(engine.XL_StartTask(task));

    EngineTaskInfo info = {};
    // Waits up to 60 s for the task to reach either of the two states the predicate treats as an
    // end.
    ASSERT_TRUE(WaitUntil(task, [](const EngineTaskInfo& i) { return i.stat == 4 || i.stat == 1; }, 60000, &info));
    // EXPECT rather than ASSERT, so the events are still checked when the end state is wrong;
    // failCode is printed to explain it.
    EXPECT_EQ(GetParam().endState, info.stat) << "failure " << info.failCode;
    // Taken right after the query that showed the end: the events up to it are all there.
    const std::vector<EngineTaskEvent> events = TakeAll();

    // Only one event has to match the expected kind, connection, words, status and error; every
    // event must still pass the address check.
    bool found = false;
    for (const EngineTaskEvent& event : events) {
        const std::wstring text = TextOf(event);
        EXPECT_FALSE(text.empty());
        // None of these fragments of the task's URL may appear in any event's text.
        for (const wchar_t* address : {L"127.0.0.1", L"://", L"/files/", L"localhost"})
            EXPECT_EQ(std::wstring::npos, text.find(address)) << "an address in: " << Narrow(text);
        found = found || (event.kind == expected.kind &&
                          (expected.connection < 0 || event.connection == expected.connection) &&
                          text.find(expected.words) != std::wstring::npos && event.httpStatus == expected.httpStatus &&
                          event.systemError == expected.systemError);
    }
    EXPECT_TRUE(found) << "no event of kind " << expected.kind << " with \"" << Narrow(expected.words) << "\" in\n"
                       << Describe(events);
    // A failed task must end its events with exactly one give-up that carries the same failure
    // code as the task info.
    if (info.stat == EngineStateError) {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(EngineEventGaveUp, events.back().kind) << Describe(events);
        EXPECT_EQ(info.failCode, events.back().failure);
    } else {
        for (const EngineTaskEvent& event : events)
            EXPECT_NE(EngineEventGaveUp, event.kind) << Describe(events);
    }
    // The drain above took everything, so a further call must return 0.
    EngineTaskEvent more[1];
    EXPECT_EQ(0u, engine.XL_TakeTaskEvents(task, more, 1)) << "events are taken once";
}

// 2 MB announced, 1 MB sent, and no ranges: the whole file again, three times, then the end.
const Setting kNoRanges = {L"short.bin", 2 << 20, L"/files/short.bin?ranges=0&drop_after=1000000", 0, false, false};
// The connection for bytes 0- goes silent after 300000 bytes.
const Setting kStalls = {L"stalls.bin", 8 << 20, L"/files/stalls.bin?stall_start_after=300000", 1500, false, false};
// Every response ends after 700 KB.
const Setting kDrops = {L"drops.bin", 8 << 20, L"/files/drops.bin?drop_after=700000", 0, false, false};
// 503 while two requests are in flight.
const Setting kGuarded = {L"guarded.bin", 12 << 20, L"/files/guarded.bin?max_conns=2&rate=4000000", 0, false, false};
// No served file and no path, so the URL falls back to the port where nothing listens.
const Setting kNobody = {nullptr, 0, nullptr, 0, false, false};

// Several cases share one setting, such as the three no-ranges runs and the two runs against
// nothing listening, so each checks a different event of the same kind of run.
INSTANTIATE_TEST_SUITE_P(
    Servers, EngineEvents,
    ::testing::Values(
        EventCase{"refuses ranges: answered whole", kNoRanges, EngineStateError,
                  {EngineEventWholeFileAgain, 1, L"the server sends the whole file instead of a range", 0, 0}},
        EventCase{"refuses ranges: restarted", kNoRanges, EngineStateError,
                  {EngineEventWholeFileAgain, 0, L"the whole file again from byte 0 in 1 s (restart 1 of 3)", 0, 0}},
        EventCase{"refuses ranges: given up", kNoRanges, EngineStateError,
                  {EngineEventGaveUp, 0, L"gave up (connection failed): the server takes no ranges", 0, 0}},
        EventCase{"stalled connection", kStalls, EngineStateComplete,
                  {EngineEventConnectionStalled, 1,
                   L"connection 1 received nothing for 1500 ms and was dropped at byte 300000; "
                   L"its range is asked for again from there in 1 s",
                   0, 0}},
        EventCase{"connections that break off", kDrops, EngineStateComplete,
                  {EngineEventConnectionBroke, -1,
                   L"failed (Transferred a partial file) at byte 700000; "
                   L"its range is asked for again from there in 1 s",
                   0, 0}},
        EventCase{"refused range", kGuarded, EngineStateComplete,
                  {EngineEventRangeRefused, -1, L"was refused (HTTP 503): no more connections than the", 503, 0}},
        EventCase{"missing file",
                  {nullptr, 0, L"/files/absent.bin", 0, false, false},
                  EngineStateError,
                  {EngineEventGaveUp, 0, L"gave up (refused by the server): the server answered HTTP 404", 404, 0}},
        EventCase{"nothing listening", kNobody, EngineStateError,
                  {EngineEventGaveUp, 0,
                   L"gave up (connection failed): no answer to the first request after 3 tries", 0, 0}},
        EventCase{"nothing listening: each try", kNobody, EngineStateError,
                  {EngineEventConnectionBroke, 1, L"connection 1 failed (Couldn't connect to server) at byte 0", 0, 0}},
        EventCase{"missing folder",
                  {L"there.bin", 1000, L"/files/there.bin", 0, true, false},
                  EngineStateError,
                  {EngineEventGaveUp, 0, L"gave up (unusable task): the save folder does not exist", 0, 0}},
        EventCase{"partial data cannot be written",
                  {L"there.bin", 1000, L"/files/there.bin", 0, false, true},
                  EngineStateError,
                  {EngineEventGaveUp, 0, L"gave up (file access failed): the partial file could not be opened", 0,
                   ERROR_ACCESS_DENIED}}),
    [](const ::testing::TestParamInfo<EventCase>& info) {
        // "refuses ranges: given up" becomes "refuses_ranges__given_up", because gtest test names
        // allow only letters, digits and '_'.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
