// The download page of VarnixSim.exe as its user sees it, on the mbr-bios sample machine
// against the sample server: every text and question it shows on the way is compared with what
// it must be (one table), the bar's colour by a pixel, and where its buttons lead. And a
// question held open while the download ends behind it: nothing answers for the user.
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "tests/e2e/DownloadPageTexts.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"

using namespace downloadpage;
using namespace machineharness;
using road::Page;
using testtext::Utf8;

namespace {

enum {
    kInstallId = 10109, kReselectId = 10112, kPauseId = 10113, kStatusLabel = 10150, kSpeedValue = 10154,
    kTimeValue = 10156, kSizeValue = 10158, kStateValue = 10160, kProgressId = 1024, kFirstButton = 103,
    kSecondButton = 104,
};

// A point of the bar, in the page, beside where a question over the main window stands.
const POINT kBarPoint = {800, 225};
// The sample image is 48 KB.
const wchar_t kSmallImageSize[] = L"0MB";

NotedBox Noted(const downloadpage::Question& question)
{
    return {question.type, question.autoClose, question.seconds, question.text};
}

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
    std::vector<NotedBox> Boxes() const { return ReadMessageBoxJournal(Journal()); }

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
        // The way to the download page is the road tests' subject, not this page's: a start that
        // did not get there (seen once on a loaded machine) is told and tried once more.
        std::string why;
        for (int attempt = 0; attempt < 2 && !m_download; ++attempt) {
            if (attempt > 0)
                std::printf("the program did not reach the download page (%s); starting it again\n", why.c_str());
            m_program.reset();
            m_program.reset(new road::Program(env));
            ASSERT_TRUE(m_program->Started());
            ASSERT_NE(m_program->MainWindow(), nullptr);
            m_download = road::DriveToDownloadPage(*m_program, L"", why);
        }
        ASSERT_NE(m_download, nullptr) << why;
    }

    std::wstring ImageTitle() const { return m_server.ConfigText(L"win10_64_msdn", L"title"); }
    std::wstring Text(int id) const { return m_program->Text(m_download, id); }
    // Waits until the label reads exactly text; false when it never does.
    bool WaitForExactText(HWND window, int id, const std::wstring& text, DWORD timeoutMs = kPageWait) const
    {
        return m_program->WaitForText(window, id, text, timeoutMs) && m_program->Text(window, id) == text;
    }
    // The page changes one control after another: waits until the condition holds.
    bool WaitUntil(const std::function<bool()>& condition, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE()) const
    {
        return waiting::WaitFor(condition, 10000, "", 50, file, line);
    }
    int Progress() const
    {
        return static_cast<int>(::SendMessageW(::GetDlgItem(m_download, kProgressId), PBM_GETPOS, 0, 0));
    }
    // The bar's colour once it shows expected (the bar paints after its position changes), or
    // the colour it shows when it never does.
    COLORREF WaitForBarColour(COLORREF expected, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const
    {
        COLORREF shown = CLR_INVALID;
        char awaited[64];
        std::snprintf(awaited, sizeof awaited, "the bar's colour %06lX", static_cast<unsigned long>(expected));
        waiting::WaitFor([&] { return (shown = m_program->Pixel(m_download, kBarPoint.x, kBarPoint.y)) == expected; },
                         5000, awaited, 50, file, line);
        return shown;
    }

    // The next question the program asks, with what its journal says of it.
    HWND WaitForNewBox(HWND other = nullptr, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const
    {
        const DWORD start = ::GetTickCount();
        do {
            for (HWND box : m_program->MessageBoxes())
                if (box != other)
                    return box;
            ::Sleep(50);
        } while (::GetTickCount() - start < kPageWait && !m_program->WaitForExit(0));
        waiting::NoteTimeout("a new message box of the program", ::GetTickCount() - start, file, line);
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
// all done, the install question answered no, the install button, and the final step.
TEST_F(DownloadPage, ShowsWhatItMustFromTheFirstFileToTheInstall)
{
    // Slow enough for the image to be still on its way after the close question and the pause.
    StartRoad({"--rate", "win10_64_msdn=4096"});
    road::Program& program = *m_program;
    for (const Caption& caption : kCaptions)
        EXPECT_EQ(Text(caption.id), caption.text) << caption.id;

    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kDownloadingState, kDownloadWait)) << Utf8(Text(kStateValue));
    EXPECT_EQ(Text(kStatusLabel), kDownloadingStatus + ImageTitle());
    EXPECT_TRUE(WaitForExactText(m_download, kSizeValue, kSmallImageSize));
    // The speed and the time left follow the size within the same report: looked at once they are set.
    EXPECT_TRUE(WaitUntil([&] { return std::regex_match(Text(kSpeedValue), std::wregex(kSpeedPattern)); }))
        << Utf8(Text(kSpeedValue));
    EXPECT_TRUE(WaitUntil([&] { return std::regex_match(Text(kTimeValue), std::wregex(kTimeLeftPattern)); }))
        << Utf8(Text(kTimeValue));
    EXPECT_FALSE(program.Enabled(m_download, kInstallId));
    EXPECT_TRUE(program.Visible(m_download, kPauseId));
    EXPECT_TRUE(program.Visible(m_download, kReselectId));

    // Closing asks; no leaves the download running.
    program.PressClose();
    HWND question = WaitForNewBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(Boxes(), std::vector<NotedBox>{Noted(kCloseWhileDownloading)});
    program.Answer(question, false);

    program.Click(m_download, kPauseId);
    EXPECT_TRUE(WaitForExactText(m_download, kStateValue, kPausedState));
    // Nothing moves while paused.
    EXPECT_EQ(Text(kSpeedValue), kNoValue);
    EXPECT_EQ(Text(kTimeValue), kNoValue);
    program.Click(m_download, kPauseId);
    EXPECT_TRUE(WaitForExactText(m_download, kStateValue, kContinuedState));

    ASSERT_TRUE(WaitForExactText(m_download, kStatusLabel, kAllDoneStatus, kDownloadWait)) << Utf8(Text(kStatusLabel));
    for (int value : {kSpeedValue, kTimeValue, kSizeValue, kStateValue})
        EXPECT_TRUE(WaitForExactText(m_download, value, kNoValue)) << value << ": " << Utf8(Text(value));
    EXPECT_TRUE(WaitUntil([&] { return program.Enabled(m_download, kInstallId); }));
    EXPECT_TRUE(WaitUntil([&] { return !program.Visible(m_download, kPauseId); }));
    EXPECT_EQ(Progress(), 100);
    EXPECT_EQ(WaitForBarColour(kBarFill), kBarFill);

    // The install question counts down on its first button; no leaves the page waiting, and
    // the install button asks again.
    HWND install = WaitForNewBox(question);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(Boxes(), (std::vector<NotedBox>{Noted(kCloseWhileDownloading), Noted(kInstallQuestion)}));
    EXPECT_EQ(program.Text(install, kSecondButton), kNo);
    EXPECT_TRUE(WaitForExactText(install, kFirstButton, kYesAfterOneSecond));
    program.Answer(install, false);
    ASSERT_TRUE(WaitUntil([&] { return program.MessageBoxes().empty(); }));
    EXPECT_NE(program.ShownPage(Page::Download), nullptr);
    program.Click(m_download, kInstallId);
    install = WaitForNewBox();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(Boxes(), (std::vector<NotedBox>{Noted(kCloseWhileDownloading), Noted(kInstallQuestion),
                                              Noted(kInstallQuestion)}));
    program.Answer(install, true);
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
    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kRefusedState, kDownloadWait)) << Utf8(Text(kStateValue));
    EXPECT_TRUE(WaitForExactText(m_download, kStatusLabel, ImageTitle() + kFailedStatus + kNoLinkLeft))
        << Utf8(Text(kStatusLabel));
    EXPECT_FALSE(program.Enabled(m_download, kInstallId));
    EXPECT_FALSE(program.Visible(m_download, kPauseId));
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(WaitForBarColour(kBarTrack), kBarTrack);
    ::Sleep(kSettleMs);
    EXPECT_TRUE(Boxes().empty());
    CloseProgram(Noted(kCloseOtherwise));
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
    const NotedBox asked = Noted(held.close ? kCloseWhileDownloading : kReselectQuestion);
    StartRoad();
    road::Program& program = *m_program;
    ASSERT_TRUE(WaitForExactText(m_download, kStateValue, kDownloadingState, kDownloadWait)) << Utf8(Text(kStateValue));
    if (held.close)
        program.PressClose();
    else
        program.Click(m_download, kReselectId);
    HWND question = WaitForNewBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(Boxes(), std::vector<NotedBox>{asked});
    EXPECT_EQ(program.Text(question, kFirstButton), kYes);
    EXPECT_EQ(program.Text(question, kSecondButton), kNo);

    ASSERT_TRUE(WaitForExactText(m_download, kStatusLabel, kAllDoneStatus, kDownloadWait)) << Utf8(Text(kStatusLabel));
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
        CloseProgram(Noted(kCloseOtherwise));
        ExpectNothingInstalled();
        return;
    }
    HWND install = WaitForNewBox(question);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(Boxes(), (std::vector<NotedBox>{asked, Noted(kInstallQuestion)}));
    EXPECT_TRUE(WaitForExactText(install, kFirstButton, kYesAfterOneSecond));
    EXPECT_NE(program.WaitForPage(Page::FinalStep, kPageWait), nullptr);
    ASSERT_TRUE(program.WaitForExit(kPageWait));
    ExpectInstallStarted();
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionHeldOpen,
                         ::testing::Values(HeldQuestion{"ReselectYes", false, true}, HeldQuestion{"ReselectNo", false, false},
                                           HeldQuestion{"CloseYes", true, true}, HeldQuestion{"CloseNo", true, false}),
                         [](const ::testing::TestParamInfo<HeldQuestion>& info) { return std::string(info.param.name); });

}  // namespace
