// The program closed while VarnixSim.exe makes or upgrades a stick, at several steps of each
// mode: a disk tool stand-in is held at work (VARNIX_DISKTOOLS_HOLD) and the close question is
// answered yes meanwhile. The program must be gone while the tool is still held (it is let go
// only after the program's end), show no box after the question, start nothing more (the disk
// tools' journal ends with the held call), and leave the held tool to finish its work by itself.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/UsbMakingChecks.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/WideText.h"

using namespace usbmakingtest;
using testtext::Utf8;
using testsupport::WaitFor;
using usbrun::JournalLines;

namespace {

const NotedBox kCloseQuestion = {0x24, false, 0, L"U盘制作中,强制结束会造成U盘异常,确定要退出程序吗?"};

// Whether line is the end line of the held call ("tool|held|arguments"): "tool|<exit code>|arguments".
bool EndsHeldCall(const std::wstring& line, const std::wstring& held)
{
    const size_t first = held.find(L'|');
    const size_t second = held.find(L'|', first + 1);
    const size_t lineFirst = line.find(L'|');
    const size_t lineSecond = line.find(L'|', lineFirst + 1);
    if (first == std::wstring::npos || second == std::wstring::npos || lineSecond == std::wstring::npos)
        return false;
    const std::wstring code = line.substr(lineFirst + 1, lineSecond - lineFirst - 1);
    return line.substr(0, lineFirst) == held.substr(0, first) && !code.empty() &&
           code.find_first_not_of(L"-0123456789") == std::wstring::npos && line.substr(lineSecond) == held.substr(second);
}

// The file that lets a held tool (or the ISO writer's write) end: VARNIX_DISKTOOLS_RELEASE.
std::wstring ReleaseFileIn(const std::wstring& root)
{
    return root + L"\\release-held-tool";
}

// Whether the program's log (in the download folder) says a worker was left running when the
// USB page went away: the job must have ended by itself, not been cut off by the program's end.
bool WorkerLeftRunning(const usbrun::MakingRun& run)
{
    return scratch::ReadBytes(run.downloads + L"\\日志.txt").find("did not end") != std::string::npos;
}

struct CloseCase {
    const char* name;
    const wchar_t* mode;      // the making's mode; nullptr: the upgrade of a compatible stick
    const wchar_t* hold;      // the call held at work
    const wchar_t* closeAt;   // the journal line that starts the close
};

void PrintTo(const CloseCase& test, std::ostream* out)
{
    *out << test.name;
}

class UsbCloseTest : public UsbMakingTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    std::wstring ToolJournal() const { return m_root.Path() + L"\\disktools.journal"; }
    std::wstring ReleaseFile() const { return ReleaseFileIn(m_root.Path()); }
    void ReleaseHeldTool() const { scratch::WriteBytes(ReleaseFile(), ""); }

    // The lines of the journal from the close on, once the held call has ended by itself.
    std::vector<std::wstring> CallsAfterClose(const usbrun::MakingRun& run, std::wstring& heldLine)
    {
        std::vector<std::wstring> calls = JournalLines(ToolJournal());
        if (run.toolCallsAtClose == 0 || run.toolCallsAtClose > calls.size())
            return calls;
        heldLine = calls[run.toolCallsAtClose - 1];
        WaitFor([&] {
            calls = JournalLines(ToolJournal());
            return std::any_of(calls.begin() + run.toolCallsAtClose, calls.end(),
                               [&](const std::wstring& line) { return EndsHeldCall(line, heldLine); });
        }, 30000);
        ::Sleep(500);   // anything else that a tool started after the close would be there now
        calls = JournalLines(ToolJournal());
        return std::vector<std::wstring>(calls.begin() + run.toolCallsAtClose, calls.end());
    }
};

TEST_P(UsbCloseTest, TheProgramEndsAtOnceStartsNothingMoreAndLeavesTheToolAtWorkToFinish)
{
    const CloseCase& test = GetParam();
    usbrun::MakingOptions options;
    usbrun::MakingRun run;
    std::map<std::wstring, std::string> userFiles;
    std::wstring dataFolder;
    if (test.mode) {
        options.mode = test.mode;
        ASSERT_TRUE(usbrun::PrepareMaking(m_root.Path(), options, run)) << run.why;
    } else {
        // A stick made first, with the user's files on its data partition.
        usbrun::MakingOptions making;
        making.mode = L"compatible";
        usbrun::MakingRun made = Run(making);
        ASSERT_TRUE(made.why.empty()) << made.why;
        const SimulatedDisk* stick = Stick(made);
        const SimulatedPartition* data = stick ? usbrun::PartitionInSlot(*stick, 0) : nullptr;
        ASSERT_NE(nullptr, data);
        dataFolder = data->folder;
        scratch::WriteBytes(dataFolder + L"\\工作报告.docx", "a report the user keeps on the stick");
        userFiles = FilesBelow(dataFolder);
        options.upgrade = true;
        run = made;
    }
    options.env.push_back(kPinnedTime);
    options.env.push_back(std::wstring(L"VARNIX_DISKTOOLS_HOLD=") + test.hold);
    // The held tool works on until the program has ended (or the wait for that end ran out).
    options.env.push_back(L"VARNIX_DISKTOOLS_RELEASE=" + ReleaseFile());
    options.afterClose = [&] { ReleaseHeldTool(); };
    options.closeAt = test.closeAt;
    usbrun::RunMaking(m_root.Path(), options, m_server, run);
    ReleaseHeldTool();   // also when the run broke off before its close
    ASSERT_TRUE(run.why.empty()) << run.why;

    EXPECT_GE(run.closedInMs, 0) << "the program did not end while the tool was still at work";
    EXPECT_FALSE(WorkerLeftRunning(run));
    // The question before the job, the close question, and nothing after it.
    EXPECT_EQ((std::vector<NotedBox>{test.mode ? kMakeQuestion : kUpgradeQuestion, kCloseQuestion}), run.boxes);

    std::wstring held;
    const std::vector<std::wstring> after = CallsAfterClose(run, held);
    ASSERT_EQ(0u, held.find(test.closeAt)) << Utf8(held);
    // The held tool finished by itself (an ISO build may find its staged files gone with the
    // program's work folder); nothing else ran after the answer.
    ASSERT_EQ(1u, after.size()) << Utf8(after.empty() ? std::wstring() : after.back());
    EXPECT_TRUE(EndsHeldCall(after[0], held)) << Utf8(after[0]);
    if (std::wstring(test.hold).find(L"oscdimg") == std::wstring::npos)
        EXPECT_EQ(0u, after[0].find(held.substr(0, held.find(L'|')) + L"|0|")) << Utf8(after[0]);
    if (!dataFolder.empty())
        EXPECT_EQ(userFiles, FilesBelow(dataFolder));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UsbCloseTest,
    ::testing::Values(
        CloseCase{"compatible EFI partition", L"compatible", L"GDisk.exe:/cre:1", L"GDisk.exe|held|"},
        CloseCase{"compatible partition order", L"compatible", L"bootice.exe:/firstpart=0:1", L"bootice.exe|held|"},
        CloseCase{"compatible UD file", L"compatible", L"fbinst.exe:add:1", L"fbinst.exe|held|"},
        CloseCase{"smart first mode", L"smart", L"GDisk.exe:/cre:1", L"GDisk.exe|held|"},
        CloseCase{"fast activation", L"fast", L"bootice.exe:/activate:1", L"bootice.exe|held|"},
        CloseCase{"fast UD files released", L"fast", L"fbinst.exe:output:1", L"fbinst.exe|held|"},
        CloseCase{"iso wipe", L"iso", L"GDisk.exe:/del:1", L"GDisk.exe|held|"},
        CloseCase{"iso image built", L"iso", L"oscdimg.exe:*:1", L"oscdimg.exe|held|"},
        CloseCase{"upgrade EFI format", nullptr, L"format.exe:*:1", L"format.exe|held|"},
        CloseCase{"upgrade UD area", nullptr, L"fbinst.exe:--align:1", L"fbinst.exe|held|"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return CaseName(info.param.name); });

// Closed while the ISO writer writes: the write is not broken off (its window is not closed),
// it ends by itself; nothing else runs.
TEST_F(UsbMakingTest, ClosingWhileTheIsoWriterWritesLeavesTheWriteToFinish)
{
    usbrun::MakingOptions options;
    options.mode = L"iso";
    options.closeAt = L"UltraISO.exe|event|question confirmed";
    const std::wstring journal = m_root.Path() + L"\\disktools.journal";
    // The write keeps its end back until the program has ended (or the wait for that end ran out).
    options.env.push_back(L"VARNIX_DISKTOOLS_RELEASE=" + ReleaseFileIn(m_root.Path()));
    bool written = false;
    options.afterClose = [&] {
        scratch::WriteBytes(ReleaseFileIn(m_root.Path()), "");
        written = WaitFor([&] {
            for (const std::wstring& line : JournalLines(journal))
                if (line.find(L"UltraISO.exe|event|written ") == 0)
                    return true;
            return false;
        }, 60000);
        // Nobody is left to close the writer's hidden window: the test does.
        if (HWND writer = ::FindWindowW(L"TfrmUSBWrite", nullptr))
            ::PostMessageW(writer, WM_CLOSE, 0, 0);
    };
    options.env.push_back(kPinnedTime);
    usbrun::MakingRun run = Run(options);
    ASSERT_TRUE(run.why.empty()) << run.why;
    EXPECT_GE(run.closedInMs, 0) << "the program did not end while the write was still going";
    EXPECT_FALSE(WorkerLeftRunning(run));
    EXPECT_EQ((std::vector<NotedBox>{kMakeQuestion, kCloseQuestion}), run.boxes);
    EXPECT_TRUE(written) << "the write did not finish";
    const std::vector<std::wstring> calls = JournalLines(journal);
    ASSERT_LE(run.toolCallsAtClose, calls.size());
    for (size_t i = run.toolCallsAtClose; i < calls.size(); ++i) {
        EXPECT_EQ(0u, calls[i].find(L"UltraISO.exe|")) << "ran after the close: " << Utf8(calls[i]);
        EXPECT_EQ(std::wstring::npos, calls[i].find(L"stopped")) << Utf8(calls[i]);
    }
}

}  // namespace
