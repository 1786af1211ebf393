/*
 * Chooses the text and kind of the closing box for a made stick. CopiedFileOutcome reduces the
 * facts of one copy to a single MadeStickFile value. MadeStickClosingBox maps the driver to a
 * shortfall, picks a text for the image and driver pair through FilesText, and appends the add-on
 * note when that pack was given up. Only the case with nothing missing at all gets the information
 * icon; every box carries FALSE and 10 in its last two fields.
 */
#include "usbmaker/MadeStickOutcome.h"

namespace {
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
// Said after any other shortfall, so that the add-on pack is not lost behind it.
const wchar_t kAddOnAlsoMissing[] = L"\r\n另外,PE增强包没有下载成功,U盘上缺少增强工具.";

const UINT kSuccessBox = MB_ICONINFORMATION;   // 0x40
const UINT kShortfallBox = MB_ICONWARNING;     // 0x30

// The driver as the box tells of it: only a refused or given-up one is missing for the user.
enum class DriverShortfall { kNone, kRefused, kGivenUp };

// kCopied, kNotWanted and kNotCopied all map to kNone, so a driver copy that failed on the stick
// raises no note.
DriverShortfall ShortfallOf(MadeStickFile driver)
{
    switch (driver) {
    case MadeStickFile::kRefused: return DriverShortfall::kRefused;
    case MadeStickFile::kGivenUp: return DriverShortfall::kGivenUp;
    default: return DriverShortfall::kNone;
    }
}

// The text of the image and the driver; nullptr when both are where the user wants them.
const wchar_t* FilesText(MadeStickFile image, DriverShortfall driver)
{
    // The image picks the group and the driver picks the text inside it: for example, image
    // kGivenUp with driver kRefused gives kImageNotDownloadedDriverStickChanged.
    switch (image) {
    case MadeStickFile::kGivenUp:
        return driver == DriverShortfall::kRefused   ? kImageNotDownloadedDriverStickChanged
               : driver == DriverShortfall::kGivenUp ? kImageAndDriverNotDownloaded
                                                     : kImageNotDownloaded;
    case MadeStickFile::kRefused:
        return driver == DriverShortfall::kRefused   ? kMadeWithoutImageAndDriver
               : driver == DriverShortfall::kGivenUp ? kImageStickChangedDriverNotDownloaded
                                                     : kMadeWithoutImageStickChanged;
    // When the driver was refused too, a failed image copy shares the text used when both were
    // refused.
    case MadeStickFile::kNotCopied:
        return driver == DriverShortfall::kRefused   ? kMadeWithoutImageAndDriver
               : driver == DriverShortfall::kGivenUp ? kImageNotCopiedDriverNotDownloaded
                                                     : kMadeWithoutImage;
    // With the image copied or not wanted, only the driver can be missing; when nothing is missing
    // the result is nullptr.
    case MadeStickFile::kNotWanted:
    case MadeStickFile::kCopied:
    default:
        return driver == DriverShortfall::kRefused   ? kMadeWithoutDriver
               : driver == DriverShortfall::kGivenUp ? kDriverNotDownloaded
                                                     : nullptr;
    }
}
}  // namespace

MadeStickFile CopiedFileOutcome(bool wanted, bool givenUp, bool copied, bool refused)
{
    // The order sets the precedence: not wanted comes first, then given up, then copied. A file
    // that is wanted, not given up, not copied and not refused yields kNotCopied.
    if (!wanted)
        return MadeStickFile::kNotWanted;
    if (givenUp)
        return MadeStickFile::kGivenUp;
    if (copied)
        return MadeStickFile::kCopied;
    return refused ? MadeStickFile::kRefused : MadeStickFile::kNotCopied;
}

MadeStickBox MadeStickClosingBox(const MadeStickFacts& facts)
{
    const wchar_t* files = FilesText(facts.image, ShortfallOf(facts.driver));
    // When nothing of the image or driver is missing, the add-on pack alone decides between the
    // success box and the add-on warning.
    if (!files)
        return facts.addOnGivenUp ? MadeStickBox{kMadeWithoutAddOn, kShortfallBox, FALSE, 10}
                                  : MadeStickBox{kMade, kSuccessBox, FALSE, 10};
    CString text = files;
    if (facts.addOnGivenUp)
        text += kAddOnAlsoMissing;
    return MadeStickBox{text, kShortfallBox, FALSE, 10};
}
