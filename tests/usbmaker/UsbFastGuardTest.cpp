// The fast mode on the USB maker page with its disk tools recorded instead of run: the steps it
// shows and the calls it makes, and a stick pulled right after one of its calls, after which
// nothing that changes a disk may follow.
#include <gtest/gtest.h>
#include "tests/usbmaker/UsbMakingPageFixture.h"
#include "workflow/VerificationPaths.h"

using namespace usbpagetest;

namespace {

// Every call of the fast mode through its tool runner while the stick stays, in order; the UD
// pack's path is the run's own.
std::vector<std::wstring> FastCalls()
{
    const std::wstring pack = GetLocalFilePath(theApp.m_arrPeRecords[4]).GetString();
    return {
        L"fbinst.exe|(hd1) format --force --raw",
        L"GDisk.exe|2 /del /all /y",
        L"GDisk.exe|2 /cre /pri /sz:120 /for /q /v:EFI /END /y",
        L"fbinst.exe|\"" + pack + L"\" output \"boot/*\" \"E:/\"",
        L"fbinst.exe|\"" + pack + L"\" output \"grldr\" \"E:/\"",
        L"GDisk.exe|2  /cre /pri /for /NTFS /align:1MB /q /v:DATA /y",
        L"bootice.exe|/device=1 /partitions /firstpart=0 /quiet",
        L"bootice.exe|/device=1 /partitions /activate /quiet",
        L"bootice.exe|/device=1 /mbr /install  /type=GRUB4DOS /boot_file=grldr /quiet",
        L"fbinst.exe|--usbrestart",
    };
}

std::string Lines(const std::vector<std::wstring>& calls)
{
    std::string text;
    for (const std::wstring& call : calls)
        text += Utf8(call) + "\n";
    return text;
}

// The parameter: the call after which the stick is pulled.
class UsbFastGuardTest : public UsbModeGuardTest {};

TEST_P(UsbFastGuardTest, TheFastModeTouchesNothingMoreOnceTheStickIsGone)
{
    const size_t pullAfter = GetParam();
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeFastId, pullAfter);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    const std::vector<std::wstring> all = FastCalls();
    EXPECT_EQ(Lines(std::vector<std::wstring>(all.begin(), all.begin() + pullAfter)), Lines(Calls()));
    // Where the mode looks for a letter of the stick next, it ends as a failed making; elsewhere
    // the guard names the lost stick.
    const bool lostLetter = pullAfter == 3 || pullAfter == 9;
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, lostLetter ? SeenBox{kMakingFailed, 0x10, TRUE, 10}
                                                               : SeenBox{kStickLost, 0x10, TRUE, 10}},
                BoxesOf(answers.Requests()));
    // No tool ran past the recorded runner.
    EXPECT_EQ("", Journal());
}

INSTANTIATE_TEST_SUITE_P(EveryToolCall, UsbFastGuardTest, ::testing::Range<size_t>(1, 10));

class UsbFastStepsTest : public UsbModeGuardTest {};

TEST_F(UsbFastStepsTest, TheFastModeShowsEachStepInTheStatusLineAndLeavesTheDataPartitionsLetter)
{
    CUsbMaker& page = OpenModePage(CUsbMaker::kModeFastId, 0);
    AnswersWithChange answers(nullptr);
    Command(page, CUsbMaker::kMakeId);
    ASSERT_TRUE(SettledWith(page, answers, 2));
    TakeStatusTexts();
    ExpectBoxes({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}, BoxesOf(answers.Requests()));
    EXPECT_EQ(Lines(FastCalls()), Lines(Calls()));
    const std::vector<std::wstring> expected = {
        L"正在初始化U盘...",
        L"正在创建UEFI分区，请稍候 . . .",
        L"正在释放UD文件...",
        L"正在释放引导文件...",
        L"正在写入U盘引导文件 . . .",
        L"正在创建数据分区，请稍候 . . .",
        L"正在理顺分区，请稍候 . . .",
        L"正在执行bootice激活数据分区，请稍候 . . .",
        L"写入分区引导，请稍候 . . .",
        L"正在检测数据分区，请稍候 . . .",
        L"正在设置卷标，请稍候 . . .",
        L"恭喜,启动U盘制作成功",
    };
    // The making's texts follow those of the download check.
    const std::vector<std::wstring> steps = StepTexts(m_upperTexts);
    const auto making = std::find(steps.begin(), steps.end(), expected.front());
    EXPECT_EQ(expected, std::vector<std::wstring>(making, steps.end()));
    // The add-on pack under its own lower-case name, beside the PE images on the stick.
    EXPECT_TRUE(::PathFileExistsW(OnStick(L"BOOT\\IMGS\\" + theApp.m_strUsbImageName).c_str()));
    EXPECT_EQ(L"davuzor.img", std::wstring(theApp.m_strUsbImageName));
}

}  // namespace
