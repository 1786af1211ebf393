// The log: time-stamp lines against a pinned clock, line ends, the cut at 2046 characters,
// the move from the debugger output to a file, the ".bak" copy and the error lines.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <stdexcept>
#include "app/MyLog.h"
#include "classlib/UncaughtException.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadCodePage.h"

namespace {

// A clock that the tests set by hand; SetUp puts it back to the same second before each test.
__time64_t g_now = 1000000000;   // 9 September 2001
__time64_t PinnedClock() { return g_now; }

std::string StampFor(__time64_t when)
{
    // _wctime64 gives 24 characters followed by '\n'. Only the 24 are kept, each ASCII and
    // narrowed, and "\r\n" is appended, making the 26-byte stamp line the log writes.
    const wchar_t* text = _wctime64(&when);
    std::string stamp;
    for (int i = 0; i < 24; ++i)
        stamp += static_cast<char>(text[i]);
    return stamp + "\r\n";
}

// Collects what OutputDebugString sends, by answering the exception it raises the way a
// debugger does.
class DebugOutputCatcher {
public:
    DebugOutputCatcher()
    {
        Text().clear();
        // The first argument of 1 puts this handler ahead of the others. Text() is cleared so that
        // each catcher starts empty.
        m_handler = ::AddVectoredExceptionHandler(1, &Handler);
    }
    ~DebugOutputCatcher() { ::RemoveVectoredExceptionHandler(m_handler); }
    // The text is static so that Handler, a plain function, can reach it.
    static std::string& Text()
    {
        static std::string text;
        return text;
    }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* pointers)
    {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        // OutputDebugStringA raises this exception with the text's address in
        // ExceptionInformation[1]. Continuing execution makes the call return as if a debugger had
        // taken the text.
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
            Text() += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (record->ExceptionCode == 0x4001000A /* DBG_PRINTEXCEPTION_WIDE_C */ && record->NumberParameters >= 2) {
            // The wide text is narrowed one character at a time, which keeps only ASCII intact.
            for (const wchar_t* c = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]); *c; ++c)
                Text() += static_cast<char>(*c);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        // Every other exception goes on to the next handler.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    PVOID m_handler;
};

class MyLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000000000;
        m_log.SetClock(&PinnedClock);
        m_path = m_folder / L"log.txt";
    }
    std::string FileText() const { return scratch::ReadBytes(m_path); }

    scratch::Folder m_folder;
    std::wstring m_path;
    // Members are destroyed in reverse order of declaration, so m_log goes before m_folder.
    MyLog m_log;
};

TEST_F(MyLogTest, OneTimeStampLinePerSecond)
{
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    m_log.Log(1, L"first");
    // "second" falls in the same second as "first", so it gets no stamp of its own; the clock
    // moves on only before "third".
    m_log.Log(1, L"second");
    ++g_now;
    m_log.Log(1, L"third");

    const std::string stamp = StampFor(1000000000);
    ASSERT_EQ(26u, stamp.size());
    EXPECT_NE(std::string::npos, stamp.find("2001"));
    EXPECT_EQ(stamp + "first\r\nsecond\r\n" + StampFor(1000000001) + "third\r\n", FileText());
}

TEST_F(MyLogTest, ReopeningTheFileStartsWithATimeStamp)
{
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    m_log.Log(1, L"a");
    // Reopening with TRUE appends, and a stamp comes before "b" even though the second is
    // unchanged.
    m_log.OpenLogFile(m_path.c_str(), TRUE);
    m_log.Log(1, L"b");
    const std::string stamp = StampFor(g_now);
    EXPECT_EQ(stamp + "a\r\n" + stamp + "b\r\n", FileText());
}

TEST_F(MyLogTest, EveryLineEndsInOneCrLf)
{
    const struct {
        const wchar_t* message;
        const char* written;
    } cases[] = {
        {L"x", "x\r\n"},       {L"x\n", "x\r\n"},  {L"x\r\n", "x\r\n"}, {L"x\n\n", "x\n\r\n"},
        {L"\n", "\r\n"},       {L"x\r", "x\r\r\n"}, {L"", ""},
    };
    for (const auto& c : cases) {
        // Each case reopens with FALSE, which empties the file before the next case writes.
        m_log.OpenLogFile(m_path.c_str(), FALSE);
        m_log.Log(1, L"%s", c.message);
        EXPECT_EQ(StampFor(g_now) + c.written, FileText()) << c.written;
    }
}

TEST_F(MyLogTest, LongMessagesAreCutAt2046CharactersWithoutLineEnd)
{
    const struct {
        std::wstring message;
        std::string written;
    } cases[] = {
        {std::wstring(2045, L'a'), std::string(2045, 'a') + "\r\n"},
        {std::wstring(2044, L'a') + L"\n", std::string(2044, 'a') + "\r\n"},
        {std::wstring(2046, L'a'), std::string(2046, 'a')},
        {std::wstring(3000, L'a'), std::string(2046, 'a')},
    };
    for (const auto& c : cases) {
        m_log.OpenLogFile(m_path.c_str(), FALSE);
        m_log.Log(1, L"%s", c.message.c_str());
        EXPECT_EQ(StampFor(g_now) + c.written, FileText()) << c.message.size();
    }
}

TEST_F(MyLogTest, FormatsWithWideTextArguments)
{
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    // The format and its %s arguments are wide.
    m_log.Log(1, L"%s failed with %d (%s)", L"fbinst.exe", 5, L"x");
    EXPECT_EQ(StampFor(g_now) + "fbinst.exe failed with 5 (x)\r\n", FileText());
}

TEST_F(MyLogTest, ChineseIsWrittenInTheThreadsCodePage)
{
    testsupport::ChineseThreadCodePage codePage;
    const bool active = codePage.Active();
    if (active) {
        m_log.OpenLogFile(m_path.c_str(), FALSE);
        m_log.Log(1, L"\u4E2D\u6587");
    }
    // The page is restored before the skip or the check, so the rest of the test runs on the
    // thread's own page.
    codePage.Restore();
    if (!active)
        GTEST_SKIP() << "the thread's code page cannot be set to 936 here";
    EXPECT_EQ(StampFor(g_now) + "\xD6\xD0\xCE\xC4\r\n", FileText());
}

TEST_F(MyLogTest, LinesAboveTheThresholdAreDropped)
{
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    // Level 2 lies above the threshold and is dropped; levels 0 and 1 are written.
    m_log.Log(2, L"too detailed");
    m_log.Log(0, L"error");
    m_log.Log(1, L"normal");
    EXPECT_EQ(StampFor(g_now) + "error\r\nnormal\r\n", FileText());
}

TEST_F(MyLogTest, StartingAfreshKeepsThePreviousFileAsBak)
{
    ASSERT_TRUE(scratch::WriteBytes(m_path, "previous run\r\n"));
    ASSERT_TRUE(scratch::WriteBytes(m_path + L".bak", "older run\r\n"));
    // Opening with FALSE moves the existing file to ".bak", replacing the older one, and leaves an
    // empty file. The stamp only comes with the first Log.
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    EXPECT_EQ("", FileText());
    EXPECT_EQ("previous run\r\n", scratch::ReadBytes(m_path + L".bak"));
    m_log.Log(1, L"new");
    EXPECT_EQ(StampFor(g_now) + "new\r\n", FileText());
}

TEST_F(MyLogTest, AppendingKeepsTheFileAndMakesNoBak)
{
    ASSERT_TRUE(scratch::WriteBytes(m_path, "previous run\r\n"));
    m_log.OpenLogFile(m_path.c_str(), TRUE);
    m_log.Log(1, L"new");
    EXPECT_EQ("previous run\r\n" + StampFor(g_now) + "new\r\n", FileText());
    EXPECT_FALSE(scratch::Exists(m_path + L".bak"));
}

TEST_F(MyLogTest, WritesToTheDebuggerUntilPointedAtAFile)
{
    DebugOutputCatcher debugger;
    // Before any OpenLogFile, lines go to the debugger output and not to a file.
    EXPECT_TRUE(m_log.IsDebuggerSinkOn());
    EXPECT_FALSE(m_log.IsFileSinkOn());
    m_log.Log(1, L"early");
    EXPECT_EQ(StampFor(g_now) + "early\r\n", DebugOutputCatcher::Text());

    m_log.OpenLogFile(m_path.c_str(), TRUE);
    m_log.Log(1, L"late");
    EXPECT_EQ(StampFor(g_now) + "early\r\n", DebugOutputCatcher::Text()) << "the debugger output is off now";
    EXPECT_EQ(StampFor(g_now) + "late\r\n", FileText()) << "earlier lines stay where they went";
    EXPECT_TRUE(m_log.IsFileSinkOn());
    EXPECT_FALSE(m_log.IsDebuggerSinkOn());
    EXPECT_FALSE(m_log.IsConsoleSinkOn());
}

TEST_F(MyLogTest, NoFileNameFallsBackToTheDebuggerWithAnErrorLine)
{
    DebugOutputCatcher debugger;
    // A null name writes an error line to the debugger output and leaves that output on.
    m_log.OpenLogFile(nullptr, TRUE);
    EXPECT_EQ(StampFor(g_now) + "Error opening log file\r\n", DebugOutputCatcher::Text());
    EXPECT_TRUE(m_log.IsDebuggerSinkOn());
    EXPECT_FALSE(m_log.IsFileSinkOn());
}

TEST_F(MyLogTest, FileThatCannotBeOpenedFallsBackToTheDebuggerWithAnErrorLine)
{
    m_log.OpenLogFile(m_path.c_str(), TRUE);
    // A working file comes first, so the test shows that a later failed open stops lines from
    // going to it.
    m_log.Log(1, L"in the file");

    DebugOutputCatcher debugger;
    const std::wstring unreachable = m_folder / L"no such folder\\log.txt";
    m_log.OpenLogFile(unreachable.c_str(), TRUE);
    const std::string expectedLine =
        "Error opening log file " + std::string(unreachable.begin(), unreachable.end()) + "\r\n";
    EXPECT_NE(std::string::npos, DebugOutputCatcher::Text().find(expectedLine)) << DebugOutputCatcher::Text();
    EXPECT_TRUE(m_log.IsDebuggerSinkOn());
    EXPECT_FALSE(m_log.IsFileSinkOn());

    m_log.Log(1, L"after");
    EXPECT_EQ(StampFor(g_now) + "in the file\r\n", FileText());
}

// A new second every ten calls; the pause lets another thread run between reading the time
// and writing its stamp, where an unguarded log would write the same stamp twice.
std::atomic<long> g_clockCalls{0};
__time64_t AdvancingClock()
{
    // Calls 0-9 give the base second and calls 10-19 the next one. The Sleep widens the gap
    // between reading the time and writing its stamp.
    const __time64_t now = 1000000000 + g_clockCalls++ / 10;
    ::Sleep(1);
    return now;
}

TEST_F(MyLogTest, LinesFromSeveralThreadsStayWholeWithOneStampPerSecond)
{
    m_log.SetClock(&AdvancingClock);
    m_log.OpenLogFile(m_path.c_str(), FALSE);
    // 4 threads of 100 lines give 400 message lines.
    const int threads = 4, linesEach = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < linesEach; ++i)
                m_log.Log(1, L"writer %d line %04d ends here", t, i);
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    const std::string text = FileText();
    std::set<std::string> stamps;
    std::string lastStamp;
    int messages = 0;
    // The text is split on CR LF, and every line is either a message or a stamp.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        if (line.rfind("writer ", 0) == 0) {
            EXPECT_EQ(28u, line.size()) << line;
            EXPECT_EQ(" ends here", line.substr(18)) << line;
            ++messages;
        } else {
            // Any other line must be a 24-character stamp that appears only once.
            EXPECT_EQ(24u, line.size()) << line;
            EXPECT_TRUE(stamps.insert(line).second) << "stamp repeated: " << line;
        }
    }
    EXPECT_EQ(threads * linesEach, messages);
    // More than one stamp shows that the clock moved on while the threads ran.
    EXPECT_GT(stamps.size(), 1u);
}

// An exception stopped at a window procedure or a thread's procedure ends up in the program's log.
TEST(UncaughtExceptionTest, ReachesTheProgramsLog)
{
    // LogCapture collects the lines written to the program's log while it lives.
    LogCapture log;
    try {
        throw std::runtime_error("reply too large");
    } catch (...) {
        // The call is made inside the catch block, so there is a current exception to report. The
        // line names the given place and the exception's what() text.
        AfxReportCurrentException(L"a test thread");
    }
    EXPECT_EQ(1, log.Count("Uncaught exception in a test thread, dropped there: reply too large")) << log.Text();
}

}  // namespace
