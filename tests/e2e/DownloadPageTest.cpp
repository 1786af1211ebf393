// The download page of VarnixSim.exe as its user sees it, on the mbr-bios sample machine
// against the sample server: every text and question it shows on the way is compared with what
// it must be (one table), the bar's colour by a pixel, and where its buttons lead. And a
// question held open while the download ends behind it: nothing answers for the user.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

using namespace machineharness;
using road::NotedBox;
using road::Page;
using testtext::Utf8;

namespace {

enum {
    kInstallId = 10109, kReselectId = 10112, kPauseId = 10113, kStatusLabel = 10150, kSpeedValue = 10154,
    kTimeValue = 10156, kSizeValue = 10158, kStateValue = 10160, kProgressId = 1024, kFirstButton = 103,
    kSecondButton = 104,
};

// Everything the download page and its questions show on these paths, as it must read.
const struct DownloadPageTexts {
    NotedBox reselectQuestion = {0x24, false, 0, L"确定要中止当前任务重新选择系统吗?"};
    NotedBox installQuestion = {0x24, true, 10, L"所有文件准备就绪,稍候会自动重启完成安装,确定 要继续么?"};
    // The main window's close questions, asked over this page.
    NotedBox closeWhileDownloading = {0x24, false, 0, L"确定要取消系统重装任务退出程序吗?"};
    NotedBox closeOtherwise = {0x24, false, 0, L"程序正在运行中,确定要退出程序吗?"};
    const wchar_t* yes = L"是";
    const wchar_t* no = L"否";
    const wchar_t* yesAfterOneSecond = L"是(9)";   // the install question's countdown

    std::vector<std::pair<int, const wchar_t*>> captions = {
        {10151, L"下载路径:"}, {10153, L"下载速度:"}, {10155, L"剩余时间:"}, {10157, L"文件大小:"}, {10159, L"当前状态:"}};
    const wchar_t* downloadingStatus = L"正在下载";   // followed by the file's title
    const wchar_t* allDoneStatus = L"所有任务下载完成,请点击立即安装开启后续操作";
    // The page's own failure line: the title, then this, then the reason.
    const wchar_t* failedStatus = L"下载失败:";
    const wchar_t* noLinkLeft = L"已无可用的下载链接";

    const wchar_t* downloadingState = L"下载中...";
    const wchar_t* pausedState = L"已暂停";
    const wchar_t* continuedState = L"开始下载";
    const wchar_t* refusedState = L"下载失败(6)";   // the finished file refused on every link
    const wchar_t* noValue = L"...";
    const wchar_t* smallFileSize = L"0MB";          // the sample image is 48 KB
    const std::wregex speed{L"[0-9]+\\.[0-9]{2}(bytes|KB|MB)/S"};
    const std::wregex timeLeft{L"[0-9]{2}:[0-9]{2}:[0-9]{2}|正在计算"};

    COLORREF barFill = RGB(0, 120, 227);
    COLORREF barTrack = RGB(255, 255, 255);
    POINT barPoint = {800, 225};    // a point of the bar, in the page, beside where a question stands
} kPage;

const DWORD kPageWait = 60000;
const DWORD kDownloadWait = 120000;
// Long enough for what the page would do next to show: the install question came at once.
const DWORD kSettleMs = 3000;

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DownloadPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oem = ReadOemValues();
        std::wstring error;
        ASSERT_TRUE(road::PrepareRoadMachine(Root(), error)) << Utf8(error);
    }

    void TearDown() override
    {
        if (HasFailure() && m_program && !m_program->WaitForExit(0)) {
            if (HWND download = m_program->ShownPage(Page::Download))
                std::printf("the download page says: %s / %s\n", Utf8(m_program->Text(download, kStatusLabel)).c_str(),
                            Utf8(m_program->Text(download, kStateValue)).c_str());
            std::printf("message boxes: %s\n", ::testing::PrintToString(Boxes()).c_str());
        }
        m_program.reset();
        if (HasFailure())
            std::printf("the program's log:\n%s\n", scratch::ReadBytes(Downloads() + L"\\日志.txt").c_str());
        m_server.Stop();
        ReleaseSampleMachine();
    }

    std::wstring Root() const { return m_machine.Path(); }
    std::wstring Downloads() const { return Root() + L"\\data\\" + m_oem.dirName; }
    std::wstring Journal() const { return Root() + L"\\messageboxes.journal"; }
    std::vector<NotedBox> Boxes() const { return road::ReadMessageBoxJournal(Journal()); }

    // The road's server with the image sent slowly enough to still be downloading while the
    // test looks, pauses or asks.
    void StartRoad(std::vector<std::string> options = {"--rate", "win10_64_msdn=8192"})
    {
        std::vector<std::string> all = road::RoadServerOptions();
        all.insert(all.end(), options.begin(), options.end());
        ASSERT_TRUE(m_server.Start(Root() + L"\\server", all));
        std::vector<std::wstring> env = {L"VARNIX_MESSAGE_BOX_JOURNAL=" + Journal()};
        const std::vector<std::wstring> road = road::RoadEnvironment(Root(), m_server);
        env.insert(env.end(), road.begin(), road.end());
        m_program.reset(new road::Program(env));
        ASSERT_TRUE(m_program->Started());
        ASSERT_NE(m_program->MainWindow(), nullptr);
        std::string why;
        m_download = road::DriveToDownloadPage(*m_program, L"", why);
        ASSERT_NE(m_download, nullptr) << why;
    }

    // The image's title as the catalogue gives it (the plain configuration is UTF-8; the server
    // harness hands its bytes over one by one).
    std::wstring ImageTitle() const
    {
        const std::wstring bytes = m_server.ConfigValue(L"win10_64_msdn", L"title");
        return testtext::FromUtf8(std::string(bytes.begin(), bytes.end()));
    }

    std::wstring Text(int id) const { return m_program->Text(m_download, id); }
    // Waits until the label reads exactly text; false when it never does.
    bool WaitForExactText(HWND window, int id, const std::wstring& text, DWORD timeoutMs = kPageWait) const
    {
        return m_program->WaitForText(window, id, text, timeoutMs) && m_program->Text(window, id) == text;
    }
    // The page changes one control after another: waits until the condition holds.
    bool WaitUntil(const std::function<bool()>& condition) const
    {
        for (int i = 0; i < 200 && !condition(); ++i)
            ::Sleep(50);
        return condition();
    }
    int Progress() const
    {
        return static_cast<int>(::SendMessageW(::GetDlgItem(m_download, kProgressId), PBM_GETPOS, 0, 0));
    }
    // The bar's colour once it shows expected (the bar paints after its position changes), or
    // the colour it shows when it never does.
    COLORREF WaitForBarColour(COLORREF expected) const
    {
        COLORREF shown = CLR_INVALID;
        for (int i = 0; i < 100 && shown != expected; ++i) {
            if (i)
                ::Sleep(50);
            shown = m_program->Pixel(m_download, kPage.barPoint.x, kPage.barPoint.y);
        }
        return shown;
    }

    // The next question the program asks, with what its journal says of it.
    HWND WaitForNewBox(HWND other = nullptr) const
    {
        const DWORD start = ::GetTickCount();
        do {
            for (HWND box : m_program->MessageBoxes())
                if (box != other)
                    return box;
            ::Sleep(50);
        } while (::GetTickCount() - start < kPageWait && !m_program->WaitForExit(0));
        return nullptr;
    }

    // The main window's close question over the page answered yes: the program ends.
    void CloseProgram(const NotedBox& expectedQuestion)
    {
        const size_t asked = Boxes().size();
        m_program->PressClose();
        HWND question = WaitForNewBox();
        ASSERT_NE(question, nullptr);
        const std::vector<NotedBox> boxes = Boxes();
        ASSERT_EQ(boxes.size(), asked + 1) << ::testing::PrintToString(boxes);
        EXPECT_EQ(boxes.back(), expectedQuestion);
        m_program->Answer(question, true);
        ASSERT_TRUE(m_program->WaitForExit(kPageWait));
    }

    // Nothing of the install was done: no task file, no boot entry, no restart.
    void ExpectNothingInstalled() const
    {
        EXPECT_FALSE(Exists(Downloads() + L"\\autotask.conf"));
        EXPECT_EQ(scratch::ReadBytes(Root() + L"\\bcdedit.journal").find("/create"), std::string::npos);
        EXPECT_FALSE(Exists(Root() + L"\\restart.record"));
    }
    void ExpectInstallStarted() const
    {
        EXPECT_TRUE(Exists(Downloads() + L"\\autotask.conf"));
        EXPECT_NE(scratch::ReadBytes(Root() + L"\\restart.record").find("restart"), std::string::npos);
    }

    OemValues m_oem;
    scratch::Folder m_machine{L"varnix-dlpage"};
    road::SampleServer m_server;
    std::unique_ptr<road::Program> m_program;
    HWND m_download = nullptr;
};

// The page on the whole road: downloading, the close question answered no, pause, continue,
// all done, the install question that answers by itself, and the final step.
TEST_F(DownloadPage, ShowsWhatItMustFromTheFirstFileToTheInstall)
{
    // Slow enough for the image to be still on its way after the close question and the pause.
    StartRoad({"--rate", "win10_64_msdn=4096"});
    road::Program& program = *m_program;
    for (const auto& caption : kPage.captions)
        EXPECT_EQ(Text(caption.first), caption.second) << caption.first;

    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kPage.downloadingState, kDownloadWait)) << Utf8(Text(kStateValue));
    EXPECT_EQ(Text(kStatusLabel), kPage.downloadingStatus + ImageTitle());
    EXPECT_TRUE(WaitForExactText(m_download, kSizeValue, kPage.smallFileSize));
    EXPECT_TRUE(std::regex_match(Text(kSpeedValue), kPage.speed)) << Utf8(Text(kSpeedValue));
    EXPECT_TRUE(std::regex_match(Text(kTimeValue), kPage.timeLeft)) << Utf8(Text(kTimeValue));
    EXPECT_FALSE(program.Enabled(m_download, kInstallId));
    EXPECT_TRUE(program.Visible(m_download, kPauseId));
    EXPECT_TRUE(program.Visible(m_download, kReselectId));

    // Closing asks; no leaves the download running.
    program.PressClose();
    HWND question = WaitForNewBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(Boxes(), std::vector<NotedBox>{kPage.closeWhileDownloading});
    program.Answer(question, false);

    program.Click(m_download, kPauseId);
    EXPECT_TRUE(WaitForExactText(m_download, kStateValue, kPage.pausedState));
    // Nothing moves while paused.
    EXPECT_EQ(Text(kSpeedValue), kPage.noValue);
    EXPECT_EQ(Text(kTimeValue), kPage.noValue);
    program.Click(m_download, kPauseId);
    EXPECT_TRUE(WaitForExactText(m_download, kStateValue, kPage.continuedState));

    ASSERT_TRUE(WaitForExactText(m_download, kStatusLabel, kPage.allDoneStatus, kDownloadWait)) << Utf8(Text(kStatusLabel));
    for (int value : {kSpeedValue, kTimeValue, kSizeValue, kStateValue})
        EXPECT_TRUE(WaitForExactText(m_download, value, kPage.noValue)) << value << ": " << Utf8(Text(value));
    EXPECT_TRUE(WaitUntil([&] { return program.Enabled(m_download, kInstallId); }));
    EXPECT_TRUE(WaitUntil([&] { return !program.Visible(m_download, kPauseId); }));
    EXPECT_EQ(Progress(), 100);
    EXPECT_EQ(WaitForBarColour(kPage.barFill), kPage.barFill);

    // The install question counts down on its first button and answers yes by itself.
    HWND install = WaitForNewBox(question);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(Boxes(), (std::vector<NotedBox>{kPage.closeWhileDownloading, kPage.installQuestion}));
    EXPECT_EQ(program.Text(install, kSecondButton), kPage.no);
    EXPECT_TRUE(WaitForExactText(install, kFirstButton, kPage.yesAfterOneSecond));
    EXPECT_NE(program.WaitForPage(Page::FinalStep, kPageWait), nullptr);
    ASSERT_TRUE(program.WaitForExit(kPageWait));
    ExpectInstallStarted();
}

// An image that no link brings whole stops the page with the engine's code, an empty bar and
// no question; closing then asks the plain question.
TEST_F(DownloadPage, AnImageNoLinkBringsWholeStopsThePageWithoutAQuestion)
{
    StartRoad({"--links", "win10_64_msdn=corrupt,corrupt"});
    road::Program& program = *m_program;
    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kPage.refusedState, kDownloadWait)) << Utf8(Text(kStateValue));
    EXPECT_TRUE(WaitForExactText(m_download, kStatusLabel, ImageTitle() + kPage.failedStatus + kPage.noLinkLeft))
        << Utf8(Text(kStatusLabel));
    EXPECT_FALSE(program.Enabled(m_download, kInstallId));
    EXPECT_FALSE(program.Visible(m_download, kPauseId));
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(WaitForBarColour(kPage.barTrack), kPage.barTrack);
    ::Sleep(kSettleMs);
    EXPECT_TRUE(Boxes().empty());
    CloseProgram(kPage.closeOtherwise);
    ExpectNothingInstalled();
}

// A question left open while the download ends behind it: no install question opens over it and
// no countdown answers for the user; only the answer decides. Re-select's yes goes back to the OS
// choice with nothing of the old download left to install, the close question's yes ends the
// program; a no lets the install question come after it, with its countdown.
struct HeldQuestion {
    const char* name;
    bool close;   // the main window's close question, else the page's re-select question
    bool yes;
};

void PrintTo(const HeldQuestion& held, std::ostream* out)
{
    *out << held.name;
}

class QuestionHeldOpen : public DownloadPage, public ::testing::WithParamInterface<HeldQuestion> {};

TEST_P(QuestionHeldOpen, TheDownloadEndsBehindItAndOnlyTheAnswerDecides)
{
    const HeldQuestion& held = GetParam();
    const NotedBox& asked = held.close ? kPage.closeWhileDownloading : kPage.reselectQuestion;
    StartRoad();
    road::Program& program = *m_program;
    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kPage.downloadingState, kDownloadWait)) << Utf8(Text(kStateValue));
    if (held.close)
        program.PressClose();
    else
        program.Click(m_download, kReselectId);
    HWND question = WaitForNewBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(Boxes(), std::vector<NotedBox>{asked});
    EXPECT_EQ(program.Text(question, kFirstButton), kPage.yes);
    EXPECT_EQ(program.Text(question, kSecondButton), kPage.no);

    ASSERT_TRUE(WaitForExactText(m_download, kStatusLabel, kPage.allDoneStatus, kDownloadWait)) << Utf8(Text(kStatusLabel));
    ::Sleep(kSettleMs);
    EXPECT_EQ(program.MessageBoxes(), std::vector<HWND>{question});
    EXPECT_EQ(Boxes(), std::vector<NotedBox>{asked});
    EXPECT_EQ(program.ShownPage(Page::FinalStep), nullptr);
    EXPECT_FALSE(program.WaitForExit(0));
    ExpectNothingInstalled();

    program.Answer(question, held.yes);
    if (held.yes && held.close) {
        ASSERT_TRUE(program.WaitForExit(kPageWait));
        EXPECT_EQ(Boxes(), std::vector<NotedBox>{asked});
        ExpectNothingInstalled();
        return;
    }
    if (held.yes) {
        EXPECT_NE(program.WaitForPage(Page::OsChoice, kPageWait), nullptr);
        ::Sleep(kSettleMs);
        EXPECT_TRUE(program.MessageBoxes().empty());
        EXPECT_EQ(Boxes(), std::vector<NotedBox>{asked});
        EXPECT_NE(program.ShownPage(Page::OsChoice), nullptr);
        CloseProgram(kPage.closeOtherwise);
        ExpectNothingInstalled();
        return;
    }
    HWND install = WaitForNewBox(question);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(Boxes(), (std::vector<NotedBox>{asked, kPage.installQuestion}));
    EXPECT_TRUE(WaitForExactText(install, kFirstButton, kPage.yesAfterOneSecond));
    EXPECT_NE(program.WaitForPage(Page::FinalStep, kPageWait), nullptr);
    ASSERT_TRUE(program.WaitForExit(kPageWait));
    ExpectInstallStarted();
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionHeldOpen,
                         ::testing::Values(HeldQuestion{"ReselectYes", false, true}, HeldQuestion{"ReselectNo", false, false},
                                           HeldQuestion{"CloseYes", true, true}, HeldQuestion{"CloseNo", true, false}),
                         [](const ::testing::TestParamInfo<HeldQuestion>& info) { return std::string(info.param.name); });

}  // namespace
