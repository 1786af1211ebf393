// Running tools: exit codes, the exact command line a tool sees, quoting of paths with blanks,
// the wait limit, output capture and the recorded restart. The tool is ProcessProbe.exe.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "app/util/ProcessUtil.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadCodePage.h"

namespace {

// The probe is built next to the test program.
std::wstring ProbePath()
{
    return scratch::ProgramFolder() + L"\\ProcessProbe.exe";
}

std::wstring ToWide(const CString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

// What the probe wrote about its run: path, command line, start-up flags; then "done" lines.
struct ProbeRecord {
    // Lines are split at line feeds. Each accessor returns empty when the probe never wrote that
    // line, as when no probe started.
    std::vector<std::wstring> lines;
    std::wstring Module() const { return lines.size() > 0 ? lines[0] : L""; }
    std::wstring CommandLine() const { return lines.size() > 1 ? lines[1] : L""; }
    std::wstring StartupFlags() const { return lines.size() > 2 ? lines[2] : L""; }
};

// Each test gets a fresh scratch folder. The record path goes into the environment, which each
// started probe inherits.
class ProcessUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_record = m_folder / L"probe-record.txt";
        ::SetEnvironmentVariableW(L"VARNIX_PROBE_RECORD", m_record.c_str());
        // Debug mode changes how tool windows are shown, so every test starts and ends with it
        // off.
        theApp.m_bDebugMode = false;
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"VARNIX_PROBE_RECORD", nullptr);
        theApp.m_bDebugMode = false;
    }

    // Whether the probe got to its "mark" (its work's end).
    bool HasMarked() const
    {
        const std::vector<std::wstring> lines = ReadRecord().lines;
        return std::find(lines.begin(), lines.end(), L"done") != lines.end();
    }

    ProbeRecord ReadRecord() const
    {
        const std::string bytes = scratch::ReadBytes(m_record);
        // The probe writes UTF-16, so the bytes are read back as wide characters; an odd trailing
        // byte is dropped.
        const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        ProbeRecord record;
        size_t start = 0;
        // Only pieces ended by a line feed become lines, so a partly written line is not counted.
        for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            record.lines.push_back(text.substr(start, end - start));
        return record;
    }
    // The probe appends to the record, so it is deleted between runs to let each read see only the
    // latest run.
    void ClearRecord() const { ::DeleteFileW(m_record.c_str()); }

    // A copy of the probe in a folder whose name has a blank, and a decoy program where an
    // unquoted command line would lead Windows first: "<scratch>\my.exe".
    std::wstring PlaceProbeInFolderWithBlank()
    {
        const std::wstring folder = m_folder / L"my tools";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring tool = folder + L"\\ProcessProbe.exe";
        EXPECT_TRUE(::CopyFileW(ProbePath().c_str(), tool.c_str(), FALSE));
        // Started unquoted, the command line is first tried as "<scratch>\my" plus .exe, so a
        // probe copy placed there reveals a wrong start by the module path it records.
        EXPECT_TRUE(::CopyFileW(ProbePath().c_str(), Decoy().c_str(), FALSE));
        return tool;
    }
    std::wstring Decoy() const { return m_folder / L"my.exe"; }

    scratch::Folder m_folder;
    std::wstring m_record;
};

// Exit codes above 255, such as 300, come back unchanged.
TEST_F(ProcessUtilTest, PassesTheToolsExitCodeThrough)
{
    const struct {
        const wchar_t* arguments;
        int exitCode;
    } cases[] = {{L"", 0}, {L"exit 7", 7}, {L"exit 300", 300}, {L"sleep 10 exit 1", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.exitCode, RunProcessAndWait(ProbePath().c_str(), c.arguments)) << c.arguments;
}

TEST_F(ProcessUtilTest, ToolThatCannotStartGivesMinusOne)
{
    // A missing file and a missing folder both give -1.
    EXPECT_EQ(-1, RunProcessAndWait((m_folder / L"absent.exe").c_str(), L"exit 0"));
    EXPECT_EQ(-1, RunProcessAndWait((m_folder / L"no such folder\\absent.exe").c_str(), L""));
}

TEST_F(ProcessUtilTest, ToolSeesCommandAndArgumentsJoinedByOneBlank)
{
    const std::wstring probe = ProbePath();
    // A blank would make RunProcessAndWait quote the path, as seen later, and the exact
    // comparisons below would fail.
    ASSERT_EQ(std::wstring::npos, probe.find(L' ')) << "the build folder must have no blanks for this test";

    ASSERT_EQ(0, RunProcessAndWait(probe.c_str(), L""));
    EXPECT_EQ(probe, ReadRecord().CommandLine()) << "no trailing blank without arguments";

    ClearRecord();
    // The arguments reach the tool exactly as given, double blank included; the probe skips the
    // unknown word x.
    ASSERT_EQ(4, RunProcessAndWait(probe.c_str(), L"exit 4  x"));
    EXPECT_EQ(probe + L" exit 4  x", ReadRecord().CommandLine());
}

TEST_F(ProcessUtilTest, ToolWindowIsHiddenUnlessInDebugMode)
{
    ASSERT_EQ(0, RunProcessAndWait(ProbePath().c_str(), L""));
    // Without debug mode the tool starts with STARTF_USESHOWWINDOW and SW_HIDE.
    EXPECT_EQ(std::to_wstring(STARTF_USESHOWWINDOW) + L" " + std::to_wstring(SW_HIDE), ReadRecord().StartupFlags());

    ClearRecord();
    theApp.m_bDebugMode = true;
    ASSERT_EQ(0, RunProcessAndWait(ProbePath().c_str(), L""));
    const std::wstring flags = ReadRecord().StartupFlags();
    ASSERT_FALSE(flags.empty());
    // stoul reads the flags number up to the blank; in debug mode the show-window flag is not set.
    EXPECT_EQ(0u, std::stoul(flags) & STARTF_USESHOWWINDOW) << flags;
}

TEST_F(ProcessUtilTest, ToolInFolderWithBlankRunsAndDecoyDoesNot)
{
    const std::wstring tool = PlaceProbeInFolderWithBlank();

    // The fixture shows the danger: unquoted, Windows starts the decoy.
    std::wstring unquoted = tool + L" exit 5";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    // If the unquoted start fails, there is nothing to observe and the check is skipped.
    if (::CreateProcessW(nullptr, &unquoted[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 10000);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        EXPECT_EQ(Decoy(), ReadRecord().Module());
    }

    ClearRecord();
    EXPECT_EQ(5, RunProcessAndWait(tool.c_str(), L"exit 5"));
    const ProbeRecord record = ReadRecord();
    EXPECT_EQ(tool, record.Module());
    // The path is quoted in the command line the tool sees, and the arguments follow after one
    // blank.
    EXPECT_EQ(L"\"" + tool + L"\" exit 5", record.CommandLine());
}

TEST_F(ProcessUtilTest, MissingToolInFolderWithBlankStartsNothing)
{
    PlaceProbeInFolderWithBlank();
    // Starting an absent tool inside the folder with a blank must fail, not fall back to the
    // decoy, for both the waiting run and the captured run.
    EXPECT_EQ(-1, RunProcessAndWait((m_folder / L"my tools\\absent.exe").c_str(), L"exit 5"));
    EXPECT_TRUE(ReadRecord().lines.empty()) << "the decoy ran";
    EXPECT_TRUE(RunProcessCaptureOutput((m_folder / L"my tools\\absent.exe out x").c_str()).IsEmpty());
    EXPECT_TRUE(ReadRecord().lines.empty()) << "the decoy ran";
}

TEST_F(ProcessUtilTest, CommandWithItsOwnSwitchesIsLeftAsGiven)
{
    // Callers run "cmd.exe /C" with the real command as arguments.
    EXPECT_EQ(3, RunProcessAndWait(L"cmd.exe /C", L"exit 3"));
    // A leading word that carries its own switches, or a path already quoted, passes
    // QuoteLeadingProgramPath unchanged.
    EXPECT_EQ(L"cmd.exe /C", ToWide(QuoteLeadingProgramPath(L"cmd.exe /C")));
    EXPECT_EQ(L"\"C:\\a b\\t.cmd\" x", ToWide(QuoteLeadingProgramPath(L"\"C:\\a b\\t.cmd\" x")));
}

TEST_F(ProcessUtilTest, ToolStillRunningAfterTheWaitGivesStillActiveAndKeepsRunning)
{
    // With a 200 ms limit the five-second tool is still running, so STILL_ACTIVE is returned in
    // place of an exit code.
    EXPECT_EQ(static_cast<int>(STILL_ACTIVE), RunProcessAndWait(ProbePath().c_str(), L"sleep 5000 mark", 200));
    EXPECT_FALSE(HasMarked()) << "the wait lasted until the tool's end";

    // The tool was not ended: it finishes its work afterwards.
    bool finished = false;
    // Polls for up to 200 × 100 ms = 20 s until the probe writes its "done" line.
    for (int i = 0; i < 200 && !finished; ++i) {
        ::Sleep(100);
        const ProbeRecord record = ReadRecord();
        finished = !record.lines.empty() && record.lines.back() == L"done";
    }
    EXPECT_TRUE(finished);
}

// A caller that stops (the program is closing) stops waiting at once; the tool goes on, and the
// caller that asked for it gets its process.
TEST_F(ProcessUtilTest, AStoppedWaitLeavesTheToolRunningAndHandsItsProcessOver)
{
    const DWORD started = ::GetTickCount();
    ToolWait wait;
    // stopWaiting is polled during the wait and turns true after 300 ms. keepRunning then receives
    // the running process's handle, which the caller must close.
    wait.stopWaiting = [started] { return ::GetTickCount() - started > 300; };
    HANDLE kept = nullptr;
    wait.keepRunning = [&kept](HANDLE process) { kept = process; };
    EXPECT_EQ(static_cast<int>(STILL_ACTIVE), RunProcessAndWait(ProbePath().c_str(), L"sleep 5000 exit 4 mark", wait));
    EXPECT_FALSE(HasMarked()) << "the wait lasted until the tool's end";
    ASSERT_NE(nullptr, kept);
    // After its sleep the probe ends with exit code 4.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(kept, 20000));
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeProcess(kept, &code));
    EXPECT_EQ(4u, code);
    ::CloseHandle(kept);
    const ProbeRecord record = ReadRecord();
    EXPECT_TRUE(!record.lines.empty() && record.lines.back() == L"done");
}

TEST_F(ProcessUtilTest, CaptureJoinsStandardOutputAndError)
{
    const std::wstring probe = ProbePath();
    // Output and error are joined in the order they were written: "hello", then "-world".
    EXPECT_EQ(L"hello-world", ToWide(RunProcessCaptureOutput((probe + L" out hello err -world").c_str())));
    EXPECT_EQ(L"", ToWide(RunProcessCaptureOutput(probe.c_str())));

    // More than one read's worth.
    const CString many = RunProcessCaptureOutput((probe + L" outmany 10000").c_str());
    ASSERT_EQ(10000, many.GetLength());
    EXPECT_EQ(L"0123456789", ToWide(many.Left(10)));
    EXPECT_EQ(L"0123456789", ToWide(many.Right(10)));
}

// The capture waits for the tool: its exit code reaches the caller and the log, one line a run.
TEST_F(ProcessUtilTest, CaptureGivesAndLogsTheToolsExitCode)
{
    const std::wstring probe = ProbePath();
    const struct {
        const wchar_t* arguments;
        const wchar_t* printed;
        int exitCode;
    } cases[] = {
        {L"out fine", L"fine", 0},
        {L"out half exit 7", L"half", 7},
        {L"sleep 300 err late exit 300", L"late", 300},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const std::wstring commandLine = probe + L" " + c.arguments;
        // Seeded with -99 so an exit code that was never written shows up.
        int exitCode = -99;
        EXPECT_EQ(c.printed, ToWide(RunProcessCaptureOutput(commandLine.c_str(), &exitCode))) << c.arguments;
        EXPECT_EQ(c.exitCode, exitCode) << c.arguments;
        // The log line is the command line + " exited with " + the code + CRLF, written once per
        // run.
        EXPECT_EQ(1, log.Count(commandLine + L" exited with " + std::to_wstring(c.exitCode) + L"\r\n"))
            << log.Text();
        // The probe path appears once in the log, so the run produces no separate start line.
        EXPECT_EQ(1, log.Count(probe)) << "one line a run: " << log.Text();
    }
}

// A tool that cannot start is logged with the system's words for why.
TEST_F(ProcessUtilTest, ToolThatCannotStartIsLoggedWithTheSystemsErrorText)
{
    const std::wstring absent = m_folder / L"absent.exe";
    const std::wstring reason = SystemErrorText(ERROR_FILE_NOT_FOUND).GetString();
    // SystemErrorText joins the code and its text with ": "; without that text the expected log
    // lines cannot be built.
    ASSERT_NE(std::wstring::npos, reason.find(L": ")) << "Wine gives no text for the code";
    LogCapture log;
    EXPECT_EQ(-1, RunProcessAndWait(absent.c_str(), L"exit 0"));
    int exitCode = 0;
    EXPECT_TRUE(RunProcessCaptureOutput((absent + L" out x").c_str(), &exitCode).IsEmpty());
    // A capture whose tool cannot start reports -1 as its exit code.
    EXPECT_EQ(-1, exitCode);
    EXPECT_EQ(1, log.Count(L"Could not start " + absent + L" exit 0: " + reason + L"\r\n")) << log.Text();
    EXPECT_EQ(1, log.Count(L"Could not start " + absent + L" out x: " + reason + L"\r\n")) << log.Text();
}

TEST_F(ProcessUtilTest, CaptureOfProgramThatCannotStartIsEmpty)
{
    EXPECT_TRUE(RunProcessCaptureOutput((m_folder / L"absent.exe out x").c_str()).IsEmpty());
    // An empty command line yields empty output.
    EXPECT_TRUE(RunProcessCaptureOutput(L"").IsEmpty());
}

TEST_F(ProcessUtilTest, CaptureRunsToolInFolderWithBlank)
{
    const std::wstring tool = PlaceProbeInFolderWithBlank();
    EXPECT_EQ(L"fine", ToWide(RunProcessCaptureOutput((tool + L" out fine").c_str())));
    EXPECT_EQ(tool, ReadRecord().Module());
}

TEST_F(ProcessUtilTest, CaptureConvertsFromTheThreadsCodePageAcrossReads)
{
    // Under a double-byte code page a character may straddle two reads of the pipe.
    testsupport::ChineseThreadCodePage codePage;
    if (!codePage.Active())
        GTEST_SKIP() << "the thread's code page cannot be set to 936 here";
    // 4094 bytes 0x61 come first, so the first two-byte character spans bytes 4095 and 4096. The
    // decoder must carry a dangling lead byte over to the next read.
    std::wstring hex(4094 * 2, L'6');
    for (size_t i = 1; i < hex.size(); i += 2)
        hex[i] = L'1';   // 4094 times 'a'
    hex += L"C4E3BAC3";  // two GBK characters, the first across the 4095-byte mark
    const CString printed = RunProcessCaptureOutput((ProbePath() + L" outhex " + hex).c_str());
    // The code page is restored right after the capture, so the comparison and later code in this
    // thread run under the original page.
    codePage.Restore();

    EXPECT_EQ(std::wstring(4094, L'a') + L"\u4F60\u597D", ToWide(printed));
}

TEST(RebootSystemTest, WaitsThenRequestsTheRestartThroughTheSeam)
{
    scratch::Folder folder;
    const std::wstring record = folder / L"restart.txt";
    ::SetEnvironmentVariableW(L"VARNIX_RESTART_RECORD", record.c_str());
    const DWORD started = ::GetTickCount();
    RebootSystem();
    const DWORD elapsed = ::GetTickCount() - started;
    ::SetEnvironmentVariableW(L"VARNIX_RESTART_RECORD", nullptr);

    EXPECT_GE(elapsed, 1900u);
    EXPECT_EQ("restart\r\n", scratch::ReadBytes(record));
}

}  // namespace
