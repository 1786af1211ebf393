// The program started for real: run modes, the single instance and the work folder.
#include <gtest/gtest.h>
#include <cwctype>
#include <ostream>
#include <string>
#include "app/RunExitCode.h"
#include "tests/support/ProgramDriver.h"

using testsupport::BuiltProgramPath;
using testsupport::RunningProgram;
using testsupport::ScratchFolder;

namespace {

const DWORD kWaitMs = 20000;

std::wstring ProgramLine(const std::wstring& args)
{
    std::wstring line = L"\"" + BuiltProgramPath(L"VarnixSim.exe") + L"\"";
    if (!args.empty())
        line += L" " + args;
    return line;
}

// The program makes its work folder in the temporary folder; give it one of its own. Its server
// addresses are one where nothing listens: the default build's are on this machine, where a
// sample server of other work may answer.
std::vector<std::wstring> EnvironmentIn(const ScratchFolder& folder)
{
    return {L"TEMP=" + folder.Path(), L"TMP=" + folder.Path(),
            L"VARNIX_SERVER_ADDRESSES=http://127.0.0.1:9/varnix/server.ini"};
}

bool IsWorkFolderName(const std::wstring& name)
{
    if (name.size() != 10)
        return false;
    for (wchar_t c : name) {
        if (!std::iswalnum(c) || c > 0x7F)
            return false;
    }
    return true;
}

void CloseAndWait(const RunningProgram& program, HWND window)
{
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.WaitForExit(kWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

class MainWindowArgsTest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(MainWindowArgsTest, OpensTheMainWindowInAFreshWorkFolderAndRemovesItAtTheEnd)
{
    ScratchFolder temp;
    RunningProgram program(ProgramLine(GetParam()), EnvironmentIn(temp));
    ASSERT_TRUE(program.Started());
    HWND window = program.WaitForVisibleWindow(kWaitMs);
    ASSERT_NE(window, nullptr);

    const auto entries = temp.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(IsWorkFolderName(entries[0])) << entries[0].c_str();
    DWORD attributes = ::GetFileAttributesW((temp.Path() + L"\\" + entries[0]).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));

    CloseAndWait(program, window);
    EXPECT_TRUE(temp.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Startup, MainWindowArgsTest, ::testing::Values(L"", L"--oobe", L"setup"));

struct EndsWithoutWindowCase {
    const wchar_t* args;
    DWORD exitCode;
};

void PrintTo(const EndsWithoutWindowCase& row, std::ostream* out)
{
    *out << std::string(row.args, row.args + wcslen(row.args));
}

class EndsWithoutWindowTest : public ::testing::TestWithParam<EndsWithoutWindowCase> {};

// "restore" without an image, the restore and the oobe road (which find no system partition here)
// end by themselves, leave no work folder behind and report their failure in the exit code.
TEST_P(EndsWithoutWindowTest, EndsByItselfAndCleansUp)
{
    ScratchFolder temp;
    RunningProgram program(ProgramLine(GetParam().args), EnvironmentIn(temp));
    ASSERT_TRUE(program.Started());
    DWORD exitCode = 1;
    ASSERT_TRUE(program.WaitForExit(kWaitMs, &exitCode));
    EXPECT_EQ(exitCode, GetParam().exitCode);
    EXPECT_TRUE(temp.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Startup, EndsWithoutWindowTest,
                         ::testing::Values(EndsWithoutWindowCase{L"restore", kExitNoImageGiven},
                                           EndsWithoutWindowCase{L"-RESTORE", kExitNoImageGiven},
                                           EndsWithoutWindowCase{L"oobe", kExitNoSystemPartition},
                                           EndsWithoutWindowCase{L"/OoBe", kExitNoSystemPartition},
                                           EndsWithoutWindowCase{L"restore C:\\none.gho", kExitNoSystemPartition}));

TEST(SingleInstanceTest, SecondStartHandsOverToTheRunningMainWindowAndEnds)
{
    ScratchFolder temp;
    RunningProgram first(ProgramLine(L""), EnvironmentIn(temp));
    HWND window = first.WaitForVisibleWindow(kWaitMs);
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_MINIMIZE);

    RunningProgram second(ProgramLine(L""), EnvironmentIn(temp));
    DWORD exitCode = 1;
    ASSERT_TRUE(second.WaitForExit(kWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    // The first instance runs on, restored, and the second made no work folder of its own.
    EXPECT_FALSE(first.WaitForExit(0));
    EXPECT_FALSE(::IsIconic(window));
    EXPECT_EQ(temp.Entries().size(), 1u);
    CloseAndWait(first, window);
}

// An unattended "oobe" that a running main window answered has added nothing: it must not end as
// if it had.
TEST(SingleInstanceTest, OobeHandedOverToTheRunningMainWindowEndsWithItsOwnCode)
{
    ScratchFolder temp;
    RunningProgram first(ProgramLine(L""), EnvironmentIn(temp));
    HWND window = first.WaitForVisibleWindow(kWaitMs);
    ASSERT_NE(window, nullptr);

    RunningProgram second(ProgramLine(L"oobe"), EnvironmentIn(temp));
    DWORD exitCode = 0;
    ASSERT_TRUE(second.WaitForExit(kWaitMs, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(kExitAnotherInstance));
    EXPECT_EQ(temp.Entries().size(), 1u);
    CloseAndWait(first, window);
}

}  // namespace
