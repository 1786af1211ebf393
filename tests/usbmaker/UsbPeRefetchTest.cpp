// A PE file in the download folder with the name and size of the catalogue's file but other
// bytes (a damaged earlier download) is fetched again before the making, and only the fetched
// file reaches the stick. The fast mode runs with its disk tools noted instead of run, so its
// copies land on the stick's folder as they are.
#include <gtest/gtest.h>
#include "tests/usbmaker/UsbMakingPageFixture.h"
#include "workflow/VerificationPaths.h"

using namespace usbpagetest;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-refetch"));

class UsbPeRefetchTest : public UsbModeGuardTest {};

TEST_F(UsbPeRefetchTest, APeFileWithWrongBytesIsFetchedAgainAndNeverWrittenToTheStick)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeFastId, 0);
    {
        AnswersWithChange answers(nullptr);
        Command(page, CUsbMaker::kMakeId);
        ASSERT_TRUE(SettledWith(page, answers, 2));
        ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    }
    CVarnixApp& app = theApp;
    COnlinefileinfo& pe = app.m_arrPeRecords[0];
    const std::wstring local = GetLocalFilePath(pe).GetString();
    const std::string good = scratch::ReadBytes(local);
    ASSERT_FALSE(good.empty());
    std::string damaged = good;
    for (char& byte : damaged)
        byte = static_cast<char>(byte ^ 0x5A);
    // A later run of the program: nothing examined yet, the stick empty again, the file damaged.
    m_host->Run([&] {
        for (INT_PTR i = 0; i < app.m_arrPeRecords.GetSize(); ++i) {
            app.m_arrPeRecords[i].CloseFile();
            app.m_arrPeRecords[i].state = 0;
        }
        app.m_pesoft.CloseFile();
        app.m_pesoft.state = 0;
    });
    ASSERT_TRUE(scratch::WriteBytes(local, damaged));
    scratch::RemoveTree(StickFolder());
    ASSERT_TRUE(::CreateDirectoryW(StickFolder().c_str(), nullptr));

    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    // Listed and fetched again; the download folder and the stick hold the catalogue's bytes.
    bool listed = false;
    for (INT_PTR i = 0; i < page.GetTasks().GetSize(); ++i)
        listed = listed || page.GetTasks()[i].pRecord == &pe;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(scratch::ReadBytes(local) == good);
    const std::string onStick = scratch::ReadBytes(OnStick(L"boot\\" + pe.fileName));
    EXPECT_EQ(good.size(), onStick.size());
    EXPECT_TRUE(onStick == good);
}

}  // namespace
