// One job at a time on the USB maker page: a job command that arrives while a job runs, or while
// the question of one is open, starts nothing and asks nothing, so the running job keeps its
// stick. The making is stood in for by a format of the agreed stick's volume, which the disk
// tools' journal notes.
#include <gtest/gtest.h>
#include <atomic>
#include "tests/usbmaker/SwappedStick.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"

using namespace usbpagetest;
using swappedstick::AnswersChangingAt;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-one-job"));

// Runs the messages of the calling thread for a while, as a box's own message loop would.
void RunMessagesFor(DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < milliseconds) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
}

class UsbOneJobTest : public UsbStickGuardTest {
protected:
    size_t JournalLines() const
    {
        const std::string journal = Journal();
        return static_cast<size_t>(std::count(journal.begin(), journal.end(), '\n'));
    }
};

// A double press: the second "制作启动U盘" reaches the page while the first one's question is
// open.
TEST_F(UsbOneJobTest, ASecondPressWhileTheQuestionIsOpenAsksNothingAndStartsNothing)
{
    CUsbMaker& page = OpenFormattingPage();
    AnswersChangingAt answers(kMakeQuestion, [&page] {
        page.PostMessage(WM_COMMAND, MAKEWPARAM(CUsbMaker::kMakeId, BN_CLICKED), 0);
        RunMessagesFor(500);
    });
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    m_host->Settle();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_EQ(1u, JournalLines()) << Journal();
    EXPECT_NE(std::string::npos, Journal().find(kFormatArguments)) << Journal();
}

struct BusyCommand {
    const char* name;
    int id;
};

class UsbBusyCommandTest : public UsbOneJobTest, public ::testing::WithParamInterface<BusyCommand> {};

// A job command that reaches the page while a making runs (a press queued behind the first, a
// click on a button as it was hidden) is ignored: no question, no second job, the making ends
// with its own box on its own stick.
TEST_P(UsbBusyCommandTest, AJobCommandWhileAMakingRunsIsIgnored)
{
    CUsbMaker& page = OpenFormattingPage();
    std::atomic<bool> started{false}, release{false};
    m_host->Run([&] {
        page.m_makingStandIn = [&] {
            ++m_seen.runs;
            started = true;
            WaitFor([&] { return release.load(); }, 60000);
            page.m_strStickLetter = L"E:";
            return FormatVolume(*page.m_pStickGuard, L"E:", PlaceNow(L"E:"), L"FAT32", L"VARNIX");
        };
    });
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(WaitFor([&] { return started.load(); }, 60000));
    Command(page, GetParam().id);
    m_host->Settle();
    ::Sleep(500);
    release = true;
    ASSERT_TRUE(SettledWith(page, answers, 2));
    m_host->Settle();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(1, m_seen.runs.load());
    EXPECT_EQ(1u, JournalLines()) << Journal();
    EXPECT_NE(std::string::npos, Journal().find(kFormatArguments)) << Journal();
}

INSTANTIATE_TEST_SUITE_P(
    JobCommands, UsbBusyCommandTest,
    ::testing::Values(BusyCommand{"make", CUsbMaker::kMakeId}, BusyCommand{"upgrade", CUsbMaker::kUpgradeId},
                      BusyCommand{"init", CUsbMaker::kInitStickId}, BusyCommand{"convert", CUsbMaker::kConvertId},
                      BusyCommand{"local_pe", CUsbMaker::kLocalPeId},
                      BusyCommand{"with_os", CUsbMaker::kMakeWithOsId}, BusyCommand{"usb_only", CUsbMaker::kUsbOnlyId}),
    [](const ::testing::TestParamInfo<BusyCommand>& info) { return std::string(info.param.name); });

}  // namespace
