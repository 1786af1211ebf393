// The closing box of a made stick for every combination of what became of the system image, the
// network driver and the add-on pack: each box names every file the user still has to put on the
// stick, and a download given up is never one to wait for.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/Utf8Text.h"
#include "usbmaker/MadeStickOutcome.h"

using testtext::Utf8;

namespace {

using File = MadeStickFile;

const wchar_t kMade[] = L"恭喜,启动U盘制作成功,快去装机体验下吧.";
const wchar_t kMadeWithoutAddOn[] = L"启动U盘制作成功,但PE增强包没有下载成功,U盘上缺少增强工具.";
const wchar_t kMadeWithoutImage[] = L"启动U盘制作成功,但系统镜像没有复制到U盘,请下载完成后手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kMadeWithoutDriver[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,万能驱动没有复制到U盘,请插回原U盘后手动复制到U盘根目录.";
const wchar_t kMadeWithoutImageStickChanged[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,系统镜像没有复制到U盘,请插回原U盘后手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kMadeWithoutImageAndDriver[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,系统镜像和万能驱动没有复制到U盘,请插回原U盘后把系统镜像复制到U盘的\"系统镜像\"目录,万能驱动复制到U盘根目录.";
const wchar_t kImageNotDownloaded[] =
    L"启动U盘制作成功,但系统镜像没有下载成功,未复制到U盘,可稍后重新下载,再手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kDriverNotDownloaded[] =
    L"启动U盘制作成功,但万能驱动没有下载成功,未复制到U盘,可稍后重新下载,再手动复制到U盘根目录.";
const wchar_t kImageAndDriverNotDownloaded[] =
    L"启动U盘制作成功,但系统镜像和万能驱动没有下载成功,未复制到U盘.\r\n可稍后重新下载,再手动把系统镜像复制到U盘的\"系统镜像\"目录,万能驱动复制到U盘根目录.";
const wchar_t kImageNotDownloadedDriverStickChanged[] =
    L"启动U盘制作成功,但系统镜像没有下载成功,且U盘已被拔出或更换,万能驱动没有复制到U盘.\r\n请插回原U盘后手动把万能驱动复制到U盘根目录,系统镜像可稍后重新下载,再复制到U盘的\"系统镜像\"目录.";
const wchar_t kImageStickChangedDriverNotDownloaded[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,系统镜像没有复制到U盘,万能驱动也没有下载成功.\r\n请插回原U盘后手动把系统镜像复制到U盘的\"系统镜像\"目录,万能驱动可稍后重新下载,再复制到U盘根目录.";
const wchar_t kImageNotCopiedDriverNotDownloaded[] =
    L"启动U盘制作成功,但系统镜像没有复制到U盘,万能驱动也没有下载成功.\r\n请手动把系统镜像复制到U盘的\"系统镜像\"目录,万能驱动可稍后重新下载,再复制到U盘根目录.";
const wchar_t kAddOnAlsoMissing[] = L"\r\n另外,PE增强包没有下载成功,U盘上缺少增强工具.";

struct BoxCase {
    File image;
    File driver;
    const wchar_t* text;   // without the add-on pack's sentence
};

// Every image outcome with every driver outcome; a driver whose copy failed on the agreed stick
// is not one the box names.
const BoxCase kCases[] = {
    {File::kNotWanted, File::kNotWanted, kMade},
    {File::kCopied, File::kNotWanted, kMade},
    {File::kCopied, File::kCopied, kMade},
    {File::kCopied, File::kNotCopied, kMade},
    {File::kCopied, File::kRefused, kMadeWithoutDriver},
    {File::kCopied, File::kGivenUp, kDriverNotDownloaded},
    {File::kGivenUp, File::kNotWanted, kImageNotDownloaded},
    {File::kGivenUp, File::kCopied, kImageNotDownloaded},
    {File::kGivenUp, File::kNotCopied, kImageNotDownloaded},
    {File::kGivenUp, File::kRefused, kImageNotDownloadedDriverStickChanged},
    {File::kGivenUp, File::kGivenUp, kImageAndDriverNotDownloaded},
    {File::kRefused, File::kNotWanted, kMadeWithoutImageStickChanged},
    {File::kRefused, File::kRefused, kMadeWithoutImageAndDriver},
    {File::kRefused, File::kGivenUp, kImageStickChangedDriverNotDownloaded},
    {File::kNotCopied, File::kNotWanted, kMadeWithoutImage},
    {File::kNotCopied, File::kCopied, kMadeWithoutImage},
    {File::kNotCopied, File::kNotCopied, kMadeWithoutImage},
    {File::kNotCopied, File::kRefused, kMadeWithoutImageAndDriver},
    {File::kNotCopied, File::kGivenUp, kImageNotCopiedDriverNotDownloaded},
};

const char* NameOf(File file)
{
    switch (file) {
    case File::kNotWanted: return "not wanted";
    case File::kCopied: return "copied";
    case File::kGivenUp: return "given up";
    case File::kRefused: return "refused";
    case File::kNotCopied: return "not copied";
    }
    return "?";
}

TEST(MadeStickOutcomeTest, EachCombinationHasTheBoxThatTellsItWhole)
{
    for (const BoxCase& c : kCases) {
        for (const bool addOnGivenUp : {false, true}) {
            const std::string name = std::string("image ") + NameOf(c.image) + ", driver " + NameOf(c.driver) +
                                     (addOnGivenUp ? ", add-on given up" : "");
            const MadeStickBox box = MadeStickClosingBox(MadeStickFacts{c.image, c.driver, addOnGivenUp});
            const bool plain = c.text == kMade;
            std::wstring expected = c.text;
            if (addOnGivenUp)
                expected = plain ? kMadeWithoutAddOn : expected + kAddOnAlsoMissing;
            EXPECT_EQ(Utf8(expected), Utf8(std::wstring(box.text))) << name;
            EXPECT_EQ(plain && !addOnGivenUp ? 0x40u : 0x30u, box.type) << name;
            EXPECT_FALSE(box.autoClose) << name;
            EXPECT_EQ(10, box.seconds) << name;
        }
    }
}

// A download given up leaves the file missing whatever stick is plugged; a failed copy counts as
// a refusal only when the guard refused it.
TEST(MadeStickOutcomeTest, ACopyIsJudgedByWhatHappenedToItsFile)
{
    struct Row {
        bool wanted, givenUp, copied, refused;
        File outcome;
    };
    const Row rows[] = {
        {false, true, false, true, File::kNotWanted},
        {true, true, false, true, File::kGivenUp},
        {true, true, false, false, File::kGivenUp},
        {true, false, true, false, File::kCopied},
        {true, false, false, true, File::kRefused},
        {true, false, false, false, File::kNotCopied},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NameOf(row.outcome), std::string(NameOf(CopiedFileOutcome(row.wanted, row.givenUp, row.copied, row.refused))))
            << row.wanted << row.givenUp << row.copied << row.refused;
}

}  // namespace
