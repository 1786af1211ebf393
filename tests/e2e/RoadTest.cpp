// The one-key road of VarnixSim.exe on the mbr-bios sample machine against the sample server:
// system check, user folders, OS choice, downloads through our engine (HTTPS, share page,
// redirect and direct links), verification, the install question, the final step and the
// recorded restart; then the machine is checked. The same road with faults, each a test.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <memory>
#include <string>
#include <vector>
#include "app/crypto/IniCrypt.h"
#include "tests/app/CryptoOracle.h"
#include "tests/e2e/DownloadPageTexts.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ScratchFolder.h"

using namespace machineharness;
using road::Page;
using testini::IniValue;

namespace {

// Control ids of the pages that the road presses or reads.
enum {
    kNextId = 10109, kDesktopBoxId = 1020, kReselectId = 10112, kPauseId = 10113, kStatusLabel = 10150,
    kStateValue = 10160, kFinalStatusId = 10110, kProgressId = 1024,
};

const DWORD kPageWait = 60000;
const DWORD kDownloadWait = 120000;

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

// Text in the program's ANSI code page (936 here), as its log and INI files hold it.
std::string Ansi(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The catalogue files of the road, by section, and their names in the download folder.
struct RoadFile {
    std::wstring section;
    std::wstring fileName;
};

class RoadRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oem = ReadOemValues();
        std::wstring error;
        ASSERT_TRUE(road::PrepareRoadMachine(Root(), error)) << Utf8(error);
        ::CreateDirectoryW(ScreenFolder().c_str(), nullptr);
    }

    void TearDown() override
    {
        if (HasFailure() && m_program && !m_program->WaitForExit(0)) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (char& c : name)
                c = isalnum(static_cast<unsigned char>(c)) ? c : '-';
            m_program->Screenshot(Screen((L"failed-" + std::wstring(name.begin(), name.end())).c_str()));
            std::printf("the program's log while it runs:\n%s\nthe server's requests:\n%s\n", ProgramLog().c_str(),
                        m_server.RequestLog().c_str());
            if (HWND download = m_program->ShownPage(Page::Download))
                std::printf("the download page says: %s / %s\n", Utf8(m_program->Text(download, kStatusLabel)).c_str(),
                            Utf8(m_program->Text(download, kStateValue)).c_str());
        }
        m_program.reset();
        if (HasFailure()) {
            std::printf("the program's log:\n%s\n", ProgramLog().c_str());
            WIN32_FIND_DATAW entry;
            HANDLE find = ::FindFirstFileW((Downloads() + L"\\*").c_str(), &entry);
            for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &entry))
                std::printf("  in the download folder: %s\n", Utf8(entry.cFileName).c_str());
            if (find != INVALID_HANDLE_VALUE)
                ::FindClose(find);
        }
        m_server.Stop();
        ReleaseSampleMachine();
    }

    std::wstring Root() const { return m_machine.Path(); }
    std::wstring Downloads() const { return Root() + L"\\data\\" + m_oem.dirName; }
    std::wstring Journal() const { return Root() + L"\\bcdedit.journal"; }
    std::wstring RestartRecord() const { return Root() + L"\\restart.record"; }
    std::wstring TaskFile() const { return Downloads() + L"\\autotask.conf"; }
    static std::wstring ScreenFolder() { return BuildPath(L"road-screens"); }
    std::wstring Screen(const wchar_t* name) const { return ScreenFolder() + L"\\" + name + L".png"; }

    std::vector<std::string> RoadLinks() const { return road::RoadServerOptions(); }

    bool StartServer(std::vector<std::string> options)
    {
        return m_server.Start(Root() + L"\\server", options);
    }

    void StartProgram(std::vector<std::wstring> env = {})
    {
        const std::vector<std::wstring> road = road::RoadEnvironment(Root(), m_server);
        env.insert(env.end(), road.begin(), road.end());
        m_program.reset(new road::Program(env));
        ASSERT_TRUE(m_program->Started());
        ASSERT_NE(m_program->MainWindow(), nullptr);
    }

    HWND DriveToDownloadPage(bool screenshots = false)
    {
        std::string why;
        HWND download = road::DriveToDownloadPage(*m_program, screenshots ? ScreenFolder() : L"", why);
        EXPECT_NE(download, nullptr) << why;
        return download;
    }

    void FinishRoad(bool screenshots = false)
    {
        std::string why;
        ASSERT_TRUE(road::FinishRoad(*m_program, screenshots ? ScreenFolder() : L"", why)) << why;
    }

    // The files of the road with their sections, from the configuration.
    std::vector<RoadFile> RoadFiles(const std::wstring& imageFile) const
    {
        const std::wstring imageSection = imageFile.substr(0, imageFile.find(L'.'));
        const std::wstring driver = m_server.ConfigValue(imageSection.c_str(), L"driver");
        return {{imageSection, imageFile},
                {m_oem.prefix + L"10pe", m_oem.prefix + L"10pe.wim"},
                {driver, driver + L".iso"},
                {L"oesoft", L"tools.dat"},
                {L"netdrv", L"万能网卡驱动.exe"}};
    }

    std::wstring TaskValue(const wchar_t* key) const
    {
        const std::string plain = oracle::Rc4(oracle::Md5(Narrow(m_oem.personalKey)), FromHex(IniValue(TaskFile(), L"task", key)));
        return std::wstring(plain.begin(), plain.end());
    }

    static std::string FromHex(const std::wstring& hex)
    {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(Narrow(hex.substr(i, 2)), nullptr, 16));
        return bytes;
    }

    std::string ProgramLog() const { return scratch::ReadBytes(Downloads() + L"\\日志.txt"); }

    // What a finished road leaves on the machine.
    void CheckMachineAfterRoad(const std::vector<std::wstring>& absentSections = {})
    {
        // The task file, read through the tests' own RC4/MD5: five keys, the chosen image.
        ASSERT_TRUE(Exists(TaskFile()));
        EXPECT_TRUE(::GetFileAttributesW(TaskFile().c_str()) & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(TaskValue(L"mode"), L"setup");
        EXPECT_EQ(TaskValue(L"auto"), L"1");
        EXPECT_EQ(TaskValue(L"source"), L"net");
        const std::wstring image = TaskValue(L"image");
        const std::wstring imageSection = image.substr(0, image.find(L'.'));
        EXPECT_EQ(TaskValue(L"index"), m_server.ConfigValue(imageSection.c_str(), L"index"));

        // Each file in place with the catalogue's MD5, and remembered in the key file.
        const std::wstring keyFile = Downloads() + L"\\" + m_oem.prefix + L"pe.key";
        for (const RoadFile& file : RoadFiles(image)) {
            const std::wstring path = Downloads() + L"\\" + file.fileName;
            bool absent = false;
            for (const std::wstring& section : absentSections)
                absent = absent || section == file.section;
            if (absent) {
                EXPECT_FALSE(Exists(path)) << Utf8(path);
                continue;
            }
            const std::wstring md5 = m_server.ConfigValue(file.section.c_str(), L"md5");
            EXPECT_FALSE(md5.empty()) << Utf8(file.section);
            EXPECT_EQ(road::FileMd5(path), md5) << Utf8(path);
            const std::wstring remembered = IniValue(keyFile, (m_oem.prefix + L"pe").c_str(), file.section.c_str());
            EXPECT_EQ(std::wstring(DecryptFromHex(remembered.c_str(), m_oem.personalKey.c_str())), md5)
                << Utf8(file.section);
        }

        // softinfo.ini names the PE file.
        const std::wstring softinfo = Downloads() + L"\\softinfo.ini";
        EXPECT_EQ(std::wstring(DecryptFromHex(IniValue(softinfo, L"info", L"pename").c_str(), m_oem.worldKey.c_str())),
                  m_oem.prefix + L"10pe.wim");

        // The desktop kept with its tree; the documents, not ticked, not.
        const std::wstring kept = Downloads() + L"\\用户文件备份目录\\我的桌面备份";
        EXPECT_EQ(scratch::ReadBytes(kept + L"\\todo.txt"), "call the shop");
        EXPECT_EQ(scratch::ReadBytes(kept + L"\\notes\\a.txt"), "first note");
        EXPECT_EQ(scratch::ReadBytes(kept + L"\\notes\\old\\b.txt"), "an old note");
        EXPECT_FALSE(Exists(Downloads() + L"\\用户文件备份目录\\我的文档备份"));

        // The PE entry became the default, after a rollback copy of the store.
        const std::string journal = scratch::ReadBytes(Journal());
        EXPECT_NE(journal.find("/default {0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}"), std::string::npos) << journal;
        EXPECT_TRUE(Exists(Root() + L"\\system\\Boot\\BCD_rollback"));

        // The empty marker on the system drive, and the restart recorded.
        ASSERT_TRUE(Exists(Root() + L"\\system\\davuzor.dat"));
        EXPECT_EQ(scratch::ReadBytes(Root() + L"\\system\\davuzor.dat"), "");
        EXPECT_NE(scratch::ReadBytes(RestartRecord()).find("restart"), std::string::npos);
    }

    OemValues m_oem;
    scratch::Folder m_machine{L"varnix-road"};
    road::SampleServer m_server;
    std::unique_ptr<road::Program> m_program;
};

TEST_F(RoadRun, TheWholeRoadFromTheSystemCheckToTheRestart)
{
    ASSERT_TRUE(StartServer(RoadLinks()));
    ASSERT_TRUE(m_server.HttpsPort() != 0) << "the sample server has no HTTPS listener (no test CA?)";
    StartProgram();
    HWND download = DriveToDownloadPage(true);
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    EXPECT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kDownloadingState, kDownloadWait));
    program.Screenshot(Screen(L"4-download-downloading"));
    FinishRoad(true);
    CheckMachineAfterRoad();

    // The links that carried the files: the share page's form, the redirect, the HTTPS image.
    const std::string requests = m_server.RequestLog();
    EXPECT_NE(requests.find("/share/downloadfile"), std::string::npos) << requests;
    EXPECT_NE(requests.find(" /short/"), std::string::npos) << requests;
}

// An image already in the download folder is examined before anything is fetched, with the
// verification's progress on the bar; one whose digest is wrong is deleted and downloaded.
TEST_F(RoadRun, AnImageInTheFolderIsExaminedWithItsProgressShownThenFetched)
{
    ASSERT_TRUE(StartServer(RoadLinks()));
    // Large and sparse: its digest takes a few seconds but its bytes take no room, and its zeros
    // are not the image.
    const std::wstring present = Downloads() + L"\\win10_64_msdn.gho";
    HANDLE file = ::CreateFileW(present.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 1536LL << 20;
    EXPECT_TRUE(::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    const std::wstring examining =
        downloadpage::kVerifyingStatus + m_server.ConfigText(L"win10_64_msdn", L"title") + L"...";
    EXPECT_TRUE(program.WaitForText(download, kStatusLabel, examining, kPageWait))
        << Utf8(program.Text(download, kStatusLabel));
    EXPECT_EQ(program.Text(download, kStateValue), downloadpage::kVerifyingState);
    // The bar moves once the verification has run for a second.
    HWND bar = ::GetDlgItem(download, kProgressId);
    int shown = 0;
    for (int i = 0; i < 400 && shown == 0 && program.Text(download, kStateValue) == downloadpage::kVerifyingState; ++i) {
        ::Sleep(10);
        shown = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
    }
    EXPECT_GT(shown, 0) << "no progress shown while the image was examined";
    program.Screenshot(Screen(L"4-download-verifying"), 0);
    FinishRoad();
    CheckMachineAfterRoad();
}

TEST_F(RoadRun, PauseThenServerRestartThenContinueResumesTheFile)
{
    std::vector<std::string> options = RoadLinks();
    options.insert(options.end(), {"--links", "win10_64_msdn=direct", "--rate", "win10_64_msdn=8192"});
    ASSERT_TRUE(StartServer(options));
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    ASSERT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kDownloadingState, kDownloadWait));
    ::Sleep(2000);   // part of the image is on the disk
    program.Click(download, kPauseId);
    ASSERT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kPausedState, kPageWait));
    program.Screenshot(Screen(L"5-download-paused"));

    // The server goes away mid-file and comes back on the same ports.
    ASSERT_TRUE(m_server.Restart());
    program.Click(download, kPauseId);
    FinishRoad();
    CheckMachineAfterRoad();

    // The restarted server's log holds only what came after: every request for the image asked
    // for a range, none of them from byte 0.
    const std::string requests = m_server.RequestLog();
    const std::string get = "GET /files/" + Narrow(TaskValue(L"image")) + "\n";
    int ranged = 0;
    for (size_t at = requests.find(get); at != std::string::npos; at = requests.find(get, at + 1)) {
        const size_t next = at + get.size();
        ASSERT_EQ(requests.compare(next, 14, "  range bytes="), 0) << requests;
        EXPECT_NE(requests.compare(next, 16, "  range bytes=0-"), 0) << requests;
        ++ranged;
    }
    EXPECT_GT(ranged, 0) << requests;
}

TEST_F(RoadRun, ReselectWhilePausedGoesBackWithoutAQuestionAndTheNextDownloadFinishes)
{
    ASSERT_TRUE(StartServer(RoadLinks()));
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    ASSERT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kDownloadingState, kDownloadWait));
    program.Click(download, kPauseId);
    ASSERT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kPausedState, kPageWait));
    program.Click(download, kReselectId);
    HWND choice = program.WaitForPage(Page::OsChoice, kPageWait);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(program.MessageBox(), nullptr);
    program.Click(choice, kNextId);
    ASSERT_NE(program.WaitForPage(Page::Download, kPageWait), nullptr);
    FinishRoad();
    CheckMachineAfterRoad();
}

TEST_F(RoadRun, ClosingWhileDownloadingAsksAndEndsWithoutATask)
{
    ASSERT_TRUE(StartServer(RoadLinks()));
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    ASSERT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kDownloadingState, kDownloadWait));
    program.PressClose();
    HWND question = program.WaitForMessageBox(kPageWait);
    ASSERT_NE(question, nullptr);
    // "No" leaves the download running.
    program.Answer(question, false);
    ::Sleep(500);
    EXPECT_FALSE(program.WaitForExit(0));
    program.PressClose();
    question = program.WaitForMessageBox(kPageWait);
    ASSERT_NE(question, nullptr);
    program.Answer(question, true);
    ASSERT_TRUE(program.WaitForExit(kPageWait));
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(Exists(RestartRecord()));
}

// Faults on the links of the road.
struct LinkFault {
    const char* name;
    std::vector<std::string> options;     // more server options
    bool roadEnds;                        // the road reaches the restart
    std::vector<std::wstring> absent;     // sections whose files are not there afterwards
    const wchar_t* logLine;               // a line of the program's log, or null
    const wchar_t* stateText;             // the state value when the page stops, or null
    const wchar_t* screenshot;            // a picture of the page when it stops, or null
};

void PrintTo(const LinkFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class RoadLinkFault : public RoadRun, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(RoadLinkFault, TheRoadTakesTheNextLinkOrStopsAsThePageSays)
{
    const LinkFault& fault = GetParam();
    std::vector<std::string> options = RoadLinks();
    options.insert(options.end(), fault.options.begin(), fault.options.end());
    ASSERT_TRUE(StartServer(options));
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    if (fault.roadEnds) {
        FinishRoad();
        CheckMachineAfterRoad(fault.absent);
    } else {
        ASSERT_TRUE(program.WaitForText(download, kStateValue, fault.stateText, kDownloadWait))
            << Utf8(program.Text(download, kStateValue));
        EXPECT_TRUE(program.WaitForText(download, kStatusLabel, downloadpage::kFailedStatus, kPageWait));
        if (fault.screenshot)
            program.Screenshot(Screen(fault.screenshot));
        EXPECT_FALSE(program.Enabled(download, kNextId));
        EXPECT_EQ(program.MessageBox(), nullptr);
        program.PressClose();
        HWND question = program.WaitForMessageBox(kPageWait);
        ASSERT_NE(question, nullptr);
        program.Answer(question, true);
        ASSERT_TRUE(program.WaitForExit(kPageWait));
        EXPECT_FALSE(Exists(TaskFile()));
        EXPECT_FALSE(Exists(RestartRecord()));
    }
    if (fault.logLine) {
        EXPECT_NE(ProgramLog().find(Ansi(fault.logLine)), std::string::npos) << ProgramLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RoadLinkFault,
    ::testing::Values(
        LinkFault{"NotFoundThenDirect", {"--links", "win10_64_msdn=missing,direct"}, true, {}, L"个下载链接下载失败直接跳过",
                  nullptr, nullptr},
        LinkFault{"StalledThenDirect", {"--links", "win10_64_msdn=stall,direct", "--set", "vip.skiptime=2"}, true, {},
                  L"速度为0直接跳过", nullptr, nullptr},
        LinkFault{"ImageCorruptOnEveryLink", {"--links", "win10_64_msdn=corrupt,corrupt"}, false, {},
                  L"重要文件下载失败导致任务中止,失败原因为已无可用的下载链接", downloadpage::kRefusedState, L"download-failure"},
        LinkFault{"NetworkDriverCorruptOnEveryLink", {"--links", "netdrv=corrupt"}, true, {L"netdrv"},
                  L"文件校验失败直接跳过", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<LinkFault>& info) { return std::string(info.param.name); });

TEST_F(RoadRun, AFullDiskStopsThePageWithTheEnginesCode)
{
    // The download folder on a disk with room for the program's small files, not for the image.
    road::SmallDisk disk(Downloads(), 40 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no small file system could be mounted (mounting needs root)";
    ASSERT_TRUE(StartServer(RoadLinks()));
    StartProgram();
    HWND download = DriveToDownloadPage();
    ASSERT_NE(download, nullptr);
    road::Program& program = *m_program;
    EXPECT_TRUE(program.WaitForText(download, kStateValue, downloadpage::kDiskFullState, kDownloadWait))
        << Utf8(program.Text(download, kStateValue));
    EXPECT_TRUE(program.WaitForText(download, kStatusLabel, downloadpage::kDiskFull, kPageWait))
        << Utf8(program.Text(download, kStatusLabel));
    EXPECT_FALSE(program.Enabled(download, kNextId));
    program.PressClose();
    HWND question = program.WaitForMessageBox(kPageWait);
    ASSERT_NE(question, nullptr);
    program.Answer(question, true);
    ASSERT_TRUE(program.WaitForExit(kPageWait));
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(Exists(RestartRecord()));
    m_program.reset();
}

TEST_F(RoadRun, ABootEntryThatFailsStopsTheFinalStepBeforeTheTaskFile)
{
    ASSERT_TRUE(StartServer(RoadLinks()));
    StartProgram({L"VARNIX_BCDEDIT_FAIL= /create {0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}"});
    ASSERT_NE(DriveToDownloadPage(), nullptr);
    road::Program& program = *m_program;
    HWND box = program.WaitForMessageBox(kDownloadWait);
    ASSERT_NE(box, nullptr);
    program.Answer(box, true);
    HWND final = program.WaitForPage(Page::FinalStep, kPageWait);
    ASSERT_NE(final, nullptr);
    EXPECT_TRUE(program.WaitForText(final, kFinalStatusId, L"添加PE引导失败", kPageWait));
    program.Screenshot(Screen(L"final-step-failed"));
    EXPECT_FALSE(program.WaitForExit(2000));
    EXPECT_FALSE(Exists(TaskFile()));
    EXPECT_FALSE(Exists(RestartRecord()));
}

}  // namespace
