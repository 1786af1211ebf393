// "VarnixSim.exe oobe" on the sample machines: from the disk inventory to the boot entries.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <regex>
#include <string>
#include <vector>
#include "app/RunExitCode.h"
#include "app/crypto/IniCrypt.h"
#include "tests/e2e/DebuggedRun.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ProgramDriver.h"

using namespace machineharness;
using testsupport::BuiltProgramPath;
using testsupport::ScratchFolder;
using testini::IniValue;

namespace {

struct OobeCase {
    const wchar_t* machine;
    const wchar_t* golden;        // tests/e2e/golden/<name>
    const wchar_t* bootStore;     // the store that receives the entries, below the root
    bool bootIni;
    const char* logLine;          // a line the run must log on the way, or null
};

void PrintTo(const OobeCase& oobeCase, std::ostream* out)
{
    *out << std::string(oobeCase.machine, oobeCase.machine + wcslen(oobeCase.machine));
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class OobeRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        ReleaseSampleMachine();
        DeleteShortcuts();
    }

    void DeleteShortcuts() const
    {
        for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU})
            ::DeleteFileW((ShellFolder(csidl) + L"\\" + m_oem.productName + L".lnk").c_str());
    }

    std::wstring Journal() const { return m_machineRoot.Path() + L"\\bcdedit.journal"; }
    std::wstring RestartRecord() const { return m_machineRoot.Path() + L"\\restart.record"; }

    // "VarnixSim.exe oobe" on the prepared machine, described by the file description.
    DebuggedRun RunOobe(const std::wstring& description, std::vector<std::wstring> env = {}) const
    {
        env.insert(env.end(), {L"TEMP=" + m_temp.Path(), L"TMP=" + m_temp.Path(), L"VARNIX_MACHINE=" + description,
                               L"VARNIX_BCDEDIT_JOURNAL=" + Journal(), L"VARNIX_RESTART_RECORD=" + RestartRecord()});
        return RunUnderDebugger(L"\"" + BuiltProgramPath(L"VarnixSim.exe") + L"\" oobe", env, 180000);
    }

    OemValues m_oem = ReadOemValues();
    // Members, so that the machine's letters are unlinked (TearDown) before its folders go.
    ScratchFolder m_temp, m_machineRoot;
};

class OobeTest : public OobeRun, public ::testing::WithParamInterface<OobeCase> {};

// What a private-profile file keeps of a text: the thread's ANSI code page.
std::wstring ThroughAnsi(const std::wstring& text)
{
    char bytes[1024] = {};
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes, sizeof(bytes), nullptr, nullptr);
    wchar_t back[1024] = {};
    ::MultiByteToWideChar(CP_ACP, 0, bytes, -1, back, 1024);
    return back;
}

TEST_P(OobeTest, AddsTheEntriesForTheVerifiedPeWithoutMakingThemTheDefault)
{
    const OobeCase& param = GetParam();
    const ScratchFolder& temp = m_temp;
    const std::wstring root = m_machineRoot.Path();
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(param.machine, root, error)) << Utf8(error);
    DeleteShortcuts();

    const std::wstring journal = Journal();
    const std::wstring restartRecord = RestartRecord();
    const DebuggedRun run = RunOobe(MachineDescriptionPath(param.machine));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitDone)) << run.output;
    EXPECT_NE(run.output.find("oobe: PE boot entries added"), std::string::npos) << run.output;
    if (param.logLine)
        EXPECT_NE(run.output.find(param.logLine), std::string::npos) << run.output;

    // The boot entries: exactly the golden commands, none of them "/default" unless boot.ini
    // makes the store's entry the default.
    std::wstring expected = ReadUtf8File(SourcePath(std::wstring(L"tests\\e2e\\golden\\") + param.golden));
    ASSERT_FALSE(expected.empty());
    expected = Replace(Replace(Replace(expected, L"${TITLE}", m_oem.bootTitle), L"${DIR}", m_oem.dirName),
                       L"${PREFIX}", m_oem.prefix);
    const std::wstring actual = ReadUtf8File(journal);
    EXPECT_EQ(Utf8(actual), Utf8(expected));
    EXPECT_EQ(actual.find(L"/default") != std::wstring::npos, param.bootIni);
    EXPECT_NE(ReadUtf8File(root + L"\\" + param.bootStore).find(L"object {0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}"),
              std::wstring::npos);

    // The download folder: the data partition of the system disk (storage mode 1, so the
    // image is not copied to the system drive).
    const std::wstring downloads = root + L"\\data\\" + m_oem.dirName;
    EXPECT_FALSE(Exists(root + L"\\system\\boot\\" + PlacedPeFileName(m_oem)));
    EXPECT_TRUE(Exists(downloads + L"\\boot.sdi"));
    const std::wstring softinfo = downloads + L"\\softinfo.ini";
    const DWORD attributes = ::GetFileAttributesW(softinfo.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    const CString worldKey(m_oem.worldKey.c_str());
    EXPECT_EQ(std::wstring(DecryptFromHex(IniValue(softinfo, L"info", L"info2").c_str(), worldKey)), m_oem.personalKey);
    EXPECT_EQ(std::wstring(DecryptFromHex(IniValue(softinfo, L"info", L"pename").c_str(), worldKey)),
              PlacedPeFileName(m_oem));
    const std::wstring dateLines = ReadUtf8File(downloads + L"\\此目录为重要文件请勿删除.txt");
    EXPECT_TRUE(std::regex_match(Utf8(dateLines), std::regex("\\d{4}-\\d\\d-\\d\\d-\\d{1,2}-\\d{1,2}\r\n")))
        << Utf8(dateLines);
    EXPECT_TRUE(Exists(downloads + L"\\VarnixSim.exe"));
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU})
        EXPECT_TRUE(Exists(ShellFolder(csidl) + L"\\" + m_oem.productName + L".lnk")) << csidl;

    if (param.bootIni) {
        const std::wstring bootIni = root + L"\\system\\boot.ini";
        EXPECT_EQ(IniValue(bootIni, L"operating systems", L"C:\\waldr"), ThroughAnsi(m_oem.bootTitle));
        EXPECT_EQ(IniValue(bootIni, L"boot loader", L"timeout"), L"5");
        EXPECT_EQ(IniValue(bootIni, L"boot loader", L"default"), L"multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS");
        EXPECT_TRUE(::GetFileAttributesW(bootIni.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_TRUE(::GetFileAttributesW((root + L"\\system\\waldr").c_str()) & FILE_ATTRIBUTE_SYSTEM);
        EXPECT_TRUE(Exists(root + L"\\system\\boot\\bootmgr"));
        EXPECT_FALSE(Exists(root + L"\\system\\boot.ini_rollback"));
    }

    // No letter lent to the machine outlives the program; the work folder is gone; no restart.
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_FALSE(Exists(restartRecord));
    EXPECT_EQ(::GetDriveTypeW(L"D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachines, OobeTest,
    ::testing::Values(OobeCase{L"mbr-bios", L"oobe-mbr-bios.journal", L"system\\Boot\\BCD", false, nullptr},
                      OobeCase{L"gpt-uefi", L"oobe-gpt-uefi.journal", L"esp\\EFI\\Microsoft\\Boot\\BCD", false,
                               nullptr},
                      OobeCase{L"xp-legacy", L"oobe-xp-legacy.journal", L"system\\boot\\bcd", true, nullptr},
                      // A storage driver that refuses the descriptor costs the disk its model, not its letters.
                      OobeCase{L"mbr-no-descriptor", L"oobe-mbr-bios.journal", L"system\\Boot\\BCD", false,
                               "gave no descriptor"}));

// Ways the mbr-bios machine can keep the road from writing its entries.
struct OobeFailureCase {
    const char* name;                 // the test's name
    const wchar_t* descriptionFrom;   // the machine's description with this text...
    const wchar_t* descriptionTo;     // ...replaced by this one; null: as it is
    const wchar_t* bcdeditFailsOn;    // bcdedit fails the calls that contain this text; null: none
    bool spoilPe;                     // the PE environment no longer matches its digest
    RunExitCode exitCode;
    const char* logLine;              // the line that says why
};

void PrintTo(const OobeFailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class OobeFailureTest : public OobeRun, public ::testing::WithParamInterface<OobeFailureCase> {};

TEST_P(OobeFailureTest, EndsWithItsOwnCodeAndSaysWhy)
{
    const OobeFailureCase& param = GetParam();
    const std::wstring root = m_machineRoot.Path();
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(L"mbr-bios", root, error)) << Utf8(error);
    DeleteShortcuts();
    std::wstring description = MachineDescriptionPath(L"mbr-bios");
    if (param.descriptionTo) {
        const std::wstring text = ReadUtf8File(description);
        ASSERT_NE(text.find(param.descriptionFrom), std::wstring::npos);
        description = root + L"\\machine.ini";
        ASSERT_TRUE(WriteUtf8File(description, Replace(text, param.descriptionFrom, param.descriptionTo)));
    }
    if (param.spoilPe) {
        const std::wstring pe = root + L"\\data\\" + m_oem.dirName + L"\\" + PlacedPeFileName(m_oem);
        ASSERT_TRUE(WriteUtf8File(pe, L"not the PE environment that the key file vouches for\r\n"));
    }
    std::vector<std::wstring> env;
    if (param.bcdeditFailsOn)
        env.push_back(std::wstring(L"VARNIX_BCDEDIT_FAIL=") + param.bcdeditFailsOn);

    const DebuggedRun run = RunOobe(description, env);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(param.exitCode)) << run.output;
    EXPECT_NE(run.output.find(param.logLine), std::string::npos) << run.output;
    // Whatever stopped the road, the program cleaned up after itself and did not restart.
    EXPECT_TRUE(m_temp.Entries().empty());
    EXPECT_FALSE(Exists(RestartRecord()));
}

INSTANTIATE_TEST_SUITE_P(
    MbrBios, OobeFailureTest,
    ::testing::Values(
        OobeFailureCase{"NoSystemPartition", L"windows=M:\\WINDOWS", L"windows=W:\\WINDOWS", nullptr, false,
                        kExitNoSystemPartition, "oobe: no partition carries the system drive W:"},
        OobeFailureCase{"NoVerifiedPe", nullptr, nullptr, nullptr, true, kExitNoVerifiedPe,
                        "oobe: no verified PE environment"},
        OobeFailureCase{"NoActivePartition", L"active=1", L"active=0", nullptr, false, kExitNoBootablePartition,
                        "oobe: no active or EFI system partition"},
        OobeFailureCase{"BcdeditFails", nullptr, nullptr, L" /create {0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}", false,
                        kExitBootEntriesIncomplete, "oobe: the PE boot entries could not be added completely"}),
    [](const ::testing::TestParamInfo<OobeFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
