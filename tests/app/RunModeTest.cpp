/*
 * Checks ParseRunMode against command lines made of a program name plus each row's arguments. Only
 * the first argument decides the mode. It is matched without regard to case after dropping one
 * leading '-' or '/'. In these rows "oobe" gives Oobe, and "restore" gives Restore when another
 * argument follows and RestoreNoImage when none does. Every other row, including doubled prefixes,
 * "oobe2", an empty or lone "-" argument and no argument at all, gives MainWindow.
 */
#include "app/RunMode.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct RunModeCase {
    std::vector<const wchar_t*> args;   // after the program name
    RunMode expected;
};

class RunModeTest : public ::testing::TestWithParam<RunModeCase> {};

TEST_P(RunModeTest, FirstArgumentPicksTheMode)
{
    // argv[0] is the program name, so the row's arguments start at index 1 and argc counts the
    // name too.
    std::vector<const wchar_t*> argv{L"Varnix.exe"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(ParseRunMode(static_cast<int>(argv.size()), argv.data()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RunModeTest,
    ::testing::Values(
        RunModeCase{{}, RunMode::MainWindow},
        RunModeCase{{L"oobe"}, RunMode::Oobe},
        RunModeCase{{L"OOBE"}, RunMode::Oobe},
        RunModeCase{{L"-OoBe"}, RunMode::Oobe},
        RunModeCase{{L"/oobe", L"ignored"}, RunMode::Oobe},
        // Only one leading character is dropped.
        RunModeCase{{L"--oobe"}, RunMode::MainWindow},
        RunModeCase{{L"//oobe"}, RunMode::MainWindow},
        RunModeCase{{L"oobe2"}, RunMode::MainWindow},
        RunModeCase{{L"restore"}, RunMode::RestoreNoImage},
        RunModeCase{{L"/RESTORE"}, RunMode::RestoreNoImage},
        RunModeCase{{L"restore", L"D:\\a b\\win10.gho"}, RunMode::Restore},
        RunModeCase{{L"-restore", L"D:\\win10.wim", L"3"}, RunMode::Restore},
        RunModeCase{{L""}, RunMode::MainWindow},
        RunModeCase{{L"-"}, RunMode::MainWindow},
        RunModeCase{{L"setup"}, RunMode::MainWindow}));

}  // namespace
