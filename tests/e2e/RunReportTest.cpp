// What scripts/run prints after a run: the report of the machine as the program saw it, and the
// program's console output kept off the person's terminal.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/MachineReport.h"
#include "tests/support/ProgramDriver.h"

using namespace machineharness;
using testsupport::ScratchFolder;

using machinereport::Utf8;

namespace {

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

class RunReport : public ::testing::Test {
protected:
    void TearDown() override
    {
        ReleaseSampleMachine();
        machinereport::ForgetShortcuts();
    }

    OemValues m_oem = ReadOemValues();
    // A member, so that the machine's letters are unlinked (TearDown) before its folders go.
    ScratchFolder m_machineRoot;
};

TEST_F(RunReport, AnOobeRunIsReportedByTheLettersTheProgramSawWithItsShortcutsAndLog)
{
    const std::wstring root = m_machineRoot.Path();
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(L"mbr-bios", root, error)) << Utf8(error);
    // A shortcut an earlier run left is not this run's.
    const std::wstring desktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + m_oem.productName + L".lnk";
    ASSERT_TRUE(scratch::WriteBytes(desktopLink, "stale"));
    machinereport::ForgetShortcuts();
    EXPECT_EQ(::GetFileAttributesW(desktopLink.c_str()), INVALID_FILE_ATTRIBUTES);

    // The work folder inside the machine's folder, as scripts/run has it: the log names it.
    const std::wstring temp = root + L"\\temp";
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
    const int exitCode = machinereport::RunLogged(
        root, L"oobe",
        {L"TEMP=" + temp, L"TMP=" + temp, L"VARNIX_MACHINE=" + MachineDescriptionPath(L"mbr-bios"),
         L"VARNIX_BCDEDIT_JOURNAL=" + root + L"\\bcdedit.journal",
         L"VARNIX_RESTART_RECORD=" + root + L"\\restart.record"});
    ASSERT_EQ(exitCode, 0);
    const std::wstring report = machinereport::ReportText(root);
    SCOPED_TRACE(Utf8(report));

    const std::wstring target = L" -> N:\\VarnixImages\\VarnixSim.exe\n";
    for (const wchar_t* line : {
             L"== the download folder N:\\VarnixImages (bytes, MD5, name)\n",
             L"  M:\\Boot\\BCD\n",
             L"== the task file N:\\VarnixImages\\autotask.conf: none\n",
             L"  pename = varnix10pe.wim\n",
             L"  0| /store M:\\Boot\\BCD /timeout 5\n",
             L"== the marker M:\\davuzor.dat for the installer in WinPE: none\n",
             L"== restart of Windows: not requested\n",
             // What the program sent to the debugger, its only log in this mode.
             L"  oobe: PE boot entries added for N:\\VarnixImages\\varnix10pe.wim\n",
         })
        EXPECT_NE(report.find(line), std::wstring::npos) << Utf8(line);
    const std::wstring startMenuLink = ShellFolder(CSIDL_STARTMENU) + L"\\" + m_oem.productName + L".lnk";
    EXPECT_NE(report.find(L"  desktop     " + desktopLink + target), std::wstring::npos);
    EXPECT_NE(report.find(L"  start menu  " + startMenuLink + target), std::wstring::npos);

    // scripts/run deletes the machine's folder afterwards: nothing may point into it.
    EXPECT_EQ(report.find(root), std::wstring::npos);
    EXPECT_NE(report.find(L"  Tools archive: unpacked into <machine>\\temp\\"), std::wstring::npos);
    // The task file's password that softinfo.ini carries is not shown.
    EXPECT_NE(report.find(L"  info2 = (a password, not shown)\n"), std::wstring::npos);
    EXPECT_EQ(report.find(m_oem.personalKey), std::wstring::npos);
    // The log's time-stamp lines are left out ("Sun Dec 13 07:38:12 2026").
    for (size_t at = report.find(L"\n  "); at != std::wstring::npos; at = report.find(L"\n  ", at + 1)) {
        const std::wstring line = report.substr(at + 3, report.find(L'\n', at + 1) - at - 3);
        EXPECT_FALSE(line.size() == 24 && line[13] == L':' && line[16] == L':') << Utf8(line);
    }

    // The stand-in bcdedit's own console output went into the machine's console.txt.
    EXPECT_NE(scratch::ReadBytes(root + L"\\console.txt").find("The operation completed successfully."),
              std::string::npos);
}

TEST(QuoteArguments, EachArgumentReadsBackUnchanged)
{
    const std::vector<std::vector<std::wstring>> cases = {
        {L"restore", L"D:\\images\\system.wim", L"10"},
        {L"restore", L"D:\\my images\\system.wim"},
        {L"restore", L""},
        {L"a\"b", L"ends with a backslash\\", L"C:\\"},
        {L"\\\"quoted\\\"", L"tab\there"},
    };
    for (const std::vector<std::wstring>& arguments : cases) {
        std::vector<wchar_t*> pointers;
        for (const std::wstring& argument : arguments)
            pointers.push_back(const_cast<wchar_t*>(argument.c_str()));
        const std::wstring line =
            L"VarnixSim.exe " + machinereport::QuoteArguments(static_cast<int>(pointers.size()), pointers.data());
        int count = 0;
        wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        std::vector<std::wstring> back(parsed + 1, parsed + count);
        ::LocalFree(parsed);
        EXPECT_EQ(back, arguments) << Utf8(line);
    }
}

}  // namespace
