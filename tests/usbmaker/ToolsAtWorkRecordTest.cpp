// The record of the disk tools left at work, as the next run of the program reads it: a tool of
// an earlier run counts while it runs, and nothing else passes for one: not a process that has
// ended, not another process under the same id, not a file that makes no sense.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/usbmaker/ProbeTool.h"
#include "usbmaker/ToolsAtWork.h"
#include "usbmaker/ToolsAtWorkRecord.h"

namespace {

std::wstring RecordPath()
{
    return ToolsAtWorkRecordPath().GetString();
}

bool RecordExists()
{
    return ::GetFileAttributesW(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ToolsAtWorkRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::DeleteFileW(RecordPath().c_str());
        // A run that keeps no tool of its own: whatever counts comes from the record.
        ASSERT_FALSE(IsToolAtWork());
    }
    void TearDown() override { ::DeleteFileW(RecordPath().c_str()); }
};

// An earlier run wrote a record; this run reads it.
struct RecordCase {
    const char* name;
    // The record's bytes, from a tool that still runs and one that has ended.
    std::function<std::string(const ProbeTool& running, const ProbeTool& ended)> bytes;
    bool runningToolFound;
};

void PrintTo(const RecordCase& row, std::ostream* out)
{
    *out << row.name;
}

class EarlierRecordTest : public ToolsAtWorkRecordTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(EarlierRecordTest, OnlyAToolThatStillRunsUnderItsIdAndCreationTimeCounts)
{
    const RecordCase& row = GetParam();
    ProbeTool running(L"sleep 60000");
    ProbeTool ended(L"exit 0");
    ASSERT_TRUE(running.Running());
    ASSERT_TRUE(ended.WaitForEnd(10000));
    ASSERT_TRUE(scratch::WriteBytes(RecordPath(), row.bytes(running, ended)));

    LogCapture log;
    const std::vector<RecordedTool> found = RecordedToolsAtWork();
    EXPECT_EQ(row.runningToolFound, IsToolAtWork());
    EXPECT_EQ(row.runningToolFound, IsToolOfEarlierRunAtWork());
    if (row.runningToolFound) {
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(running.Id(), found[0].processId);
        EXPECT_EQ(running.CreationTime(), found[0].creationTime);
        // What does not run any more has left the record.
        EXPECT_EQ(running.RecordLine(), scratch::ReadBytes(RecordPath()));
    } else {
        EXPECT_TRUE(found.empty());
        EXPECT_FALSE(RecordExists());
    }
    running.End();
    EXPECT_FALSE(IsToolAtWork());
}

std::string Utf16(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Records, EarlierRecordTest,
    ::testing::Values(
        RecordCase{"running", [](const ProbeTool& running, const ProbeTool&) { return running.RecordLine(); }, true},
        RecordCase{"running_beside_an_ended_one",
                   [](const ProbeTool& running, const ProbeTool& ended) {
                       return ended.RecordLine() + running.RecordLine();
                   },
                   true},
        RecordCase{"ended", [](const ProbeTool&, const ProbeTool& ended) { return ended.RecordLine(); }, false},
        // The id now belongs to a process that started at another time: not the tool.
        RecordCase{"id_reused",
                   [](const ProbeTool& running, const ProbeTool&) {
                       return std::to_string(running.Id()) + " " + std::to_string(running.CreationTime() + 1) + "\r\n";
                   },
                   false},
        RecordCase{"garbled_line",
                   [](const ProbeTool& running, const ProbeTool&) { return running.RecordLine() + "bootice.exe\r\n"; },
                   false},
        RecordCase{"wide_text", [](const ProbeTool& running, const ProbeTool&) { return Utf16(running.RecordLine()); },
                   false},
        RecordCase{"empty", [](const ProbeTool&, const ProbeTool&) { return std::string(); }, false}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A tool this run keeps is written down for the next run at once: this run may be closed before
// the tool ends. For this run it is its own tool, not an earlier run's.
TEST_F(ToolsAtWorkRecordTest, AToolKeptByThisRunIsWrittenDownForTheNextRun)
{
    ProbeTool tool(L"sleep 60000");
    KeepToolAtWork(tool.Duplicate());
    EXPECT_EQ(tool.RecordLine(), scratch::ReadBytes(RecordPath()));
    EXPECT_TRUE(IsToolAtWork());
    EXPECT_FALSE(IsToolOfEarlierRunAtWork());

    tool.End();
    EXPECT_FALSE(IsToolAtWork());
    EXPECT_FALSE(RecordExists());
}

// A wait for the tools at work also waits for an earlier run's; a stop ends it at once.
TEST_F(ToolsAtWorkRecordTest, TheWaitsLastWhileAnEarlierRunsToolRuns)
{
    ProbeTool earlier(L"sleep 1500");
    ASSERT_TRUE(RecordToolAtWork(earlier.Handle()));
    std::atomic<bool> stop{false};
    EXPECT_FALSE(WaitForToolsOfEarlierRuns([&] {
        stop = true;
        return true;
    }));
    EXPECT_TRUE(stop.load());
    EXPECT_TRUE(earlier.Running());

    EXPECT_TRUE(WaitForToolsOfEarlierRuns(nullptr));
    EXPECT_FALSE(earlier.Running());
    ProbeTool again(L"sleep 1500");
    ASSERT_TRUE(RecordToolAtWork(again.Handle()));
    WaitForToolsAtWork(nullptr);
    EXPECT_FALSE(again.Running());
}

// Another program holds the record open: it counts as none, and writing it fails without harm.
TEST_F(ToolsAtWorkRecordTest, ARecordThatCannotBeReadCountsAsNone)
{
    ProbeTool earlier(L"sleep 60000");
    ASSERT_TRUE(scratch::WriteBytes(RecordPath(), earlier.RecordLine()));
    LogCapture log;
    {
        const HANDLE held =
            ::CreateFileW(RecordPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_FALSE(IsToolAtWork());
        ProbeTool next(L"sleep 60000");
        EXPECT_FALSE(RecordToolAtWork(next.Handle()));
        ::CloseHandle(held);
    }
    EXPECT_GE(log.Count(std::string("cannot be read")), 1) << log.Text();
    // Readable again, it counts again.
    EXPECT_TRUE(IsToolAtWork());
}

// Two runs write down their tools at the same moment (one closing, the next starting): neither
// loses the other's.
TEST_F(ToolsAtWorkRecordTest, ToolsWrittenDownAtOnceAreAllKept)
{
    const size_t kWriters = 6;
    std::vector<std::unique_ptr<ProbeTool>> tools;
    for (size_t i = 0; i < kWriters; ++i)
        tools.emplace_back(new ProbeTool(L"sleep 60000"));
    LogCapture log;
    std::atomic<size_t> ready{0};
    std::vector<std::thread> writers;
    for (size_t i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kWriters) {
            }
            for (int round = 0; round < 5; ++round) {
                EXPECT_TRUE(RecordToolAtWork(tools[i]->Handle()));
                RecordedToolsAtWork();
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const std::vector<RecordedTool> found = RecordedToolsAtWork();
    EXPECT_EQ(kWriters, found.size());
    for (const auto& tool : tools) {
        bool listed = false;
        for (const RecordedTool& recorded : found)
            listed = listed || (recorded.processId == tool->Id() && recorded.creationTime == tool->CreationTime());
        EXPECT_TRUE(listed) << "process " << tool->Id();
    }
    EXPECT_EQ(0, log.Count(std::string("no record of tools"))) << log.Text();
}

}  // namespace
