/*
 * Builds the text, icon and auto-close flag of the final upgrade box from an UpgradeEnd, checking
 * its cases in a fixed order. A guard refusal comes first; within it, a hidden data partition
 * takes a box that does not close by itself. Then comes success, with or without the add-on pack
 * and with any kept EFI names added. Last come the failure causes, in the order hidden data
 * partition, foreign files on a non-FAT32 EFI partition, UD area too small, and not begun.
 */
#include "usbmaker/UpgradeEndBox.h"
#include "usbmaker/StickRefusalText.h"

namespace {
const wchar_t kUpgraded[] = L"恭喜,启动U盘升级成功,快去装机体验下吧.";
const wchar_t kUpgradedWithoutAddOn[] = L"启动U盘升级成功,但PE增强包没有下载成功,U盘上缺少增强工具.";
const wchar_t kNotUpgradable[] = L"抱歉,启动U盘不符合升级条件,请备份重要文件后尝试全新制作";
const wchar_t kUpgradeFailed[] = L"抱歉,启动U盘升级失败,数据分区的文件都还在,请重新插拔U盘后再试";
const wchar_t kUpgradeFailedDataHidden[] =
    L"抱歉,启动U盘升级失败,数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示";
// A stick gone before anything was written: a new try, not a new making (it may hold files).
const wchar_t kStickLostBeforeUpgrade[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试";
const wchar_t kStickLostDuringUpgrade[] =
    L"U盘识别错误,可能已被拔出,升级没有完成,数据分区的文件都还在,请插回U盘后再次点击\"无损升级\"";

const wchar_t kUdAreaTooSmall[] =
    L"抱歉,U盘的UD分区放不下新版本的启动文件,无法无损升级,U盘上的文件都没有改动.\r\n"
    L"如需使用新版本,请备份重要文件后尝试全新制作";
const wchar_t kKeptOnEfi[] = L"EFI分区里不是本软件写入的文件都已原样保留:";

bool IsAnotherStick(StickMismatch reason)
{
    // These four mismatches mean that a different stick, or the same stick plugged in again, now
    // answers.
    return reason == kStickNumberChanged || reason == kStickReplaced || reason == kStickSizeChanged ||
           reason == kStickModelChanged;
}

// What stopped the job, as the first half of a box whose second half says the files are hidden.
CString StopWithDataHidden(StickMismatch reason)
{
    // Shared halves of the message: each case below adds its own first sentence and the action to
    // take before "无损升级" is clicked again.
    const CString hidden = L"数据分区暂时被隐藏,文件都还在,";
    const CString bringBack = L"再次点击\"无损升级\",数据分区会先恢复显示";
    switch (reason) {
    case kStickGone:
        return L"U盘识别错误,可能已被拔出,升级没有完成.\r\n" + hidden + L"请插回U盘后" + bringBack;
    case kStickToolStillRunning:
        return L"上一个工具还在操作这个U盘,升级没有完成.\r\n" + hidden + L"请等它结束,重新插拔U盘后" + bringBack;
    case kStickVolumeElsewhere:
        return L"U盘的分区已发生变化,为保护数据已停止操作.\r\n" + hidden + L"请重新插拔U盘后" + bringBack;
    default:
        if (IsAnotherStick(reason))
            return L"U盘已被更换或重新插入,为保护数据已停止操作.\r\n原U盘的" + hidden + L"请插回原U盘后" + bringBack;
        // Any other refusal gets its text from StickRefusalText with an empty fallback, followed
        // by the same advice to unplug and reinsert.
        return StickRefusalText(reason, L"") + L".\r\n" + hidden + L"请重新插拔U盘后" + bringBack;
    }
}
}  // namespace

CString NamesForBox(const std::vector<CString>& names)
{
    // At most three names are listed, but the count covers all of them: five names give
    // "a、b、c等5项".
    const size_t shown = names.size() > 3 ? 3 : names.size();
    CString text;
    for (size_t i = 0; i < shown; ++i)
        text += (i ? L"、" : L"") + names[i];
    if (shown < names.size()) {
        CString more;
        more.Format(L"等%d项", static_cast<int>(names.size()));
        text += more;
    }
    return text;
}

UpgradeEndBoxForm UpgradeEndBox(const UpgradeEnd& end)
{
    UpgradeEndBoxForm box;
    // Error is the default icon; only a successful upgrade changes it.
    box.type = MB_ICONERROR;
    if (end.refusal != kStickMatches) {
        // This box sets no autoClose, so it stays until the user closes it.
        if (end.dataPartitionHidden) {
            // Advice the user must act on stays until it is read.
            box.text = StopWithDataHidden(end.refusal);
            return box;
        }
        // The text for a lost stick is chosen by whether anything was written yet, and
        // StickRefusalText receives it as its fallback. Only this refusal box closes by itself.
        box.text = StickRefusalText(end.refusal, end.begun ? kStickLostDuringUpgrade : kStickLostBeforeUpgrade);
        box.autoClose = TRUE;
        return box;
    }
    if (end.upgraded) {
        box.text = end.addOnGivenUp ? kUpgradedWithoutAddOn : kUpgraded;
        // When the add-on pack was given up, a warning icon replaces the information icon.
        box.type = end.addOnGivenUp ? MB_ICONWARNING : MB_ICONINFORMATION;
        if (!end.keptOnEfi.empty())
            box.text += CString(L"\r\n") + kKeptOnEfi + NamesForBox(end.keptOnEfi);
        return box;
    }
    // A hidden data partition comes before the other failure causes, because its box carries the
    // only way to bring the data partition back.
    if (end.dataPartitionHidden) {
        box.text = kUpgradeFailedDataHidden;
    } else if (!end.stoppedForOnEfi.empty()) {
        box.text = L"升级已停止:U盘EFI分区里有不是本软件写入的文件(" + NamesForBox(end.stoppedForOnEfi) +
                   L"),且EFI分区不是FAT32格式,为保护这些文件没有格式化.\r\n"
                   L"数据分区可以正常打开,文件都还在.请先把这些文件移到别处,再次点击\"无损升级\"";
    } else if (end.udAreaTooSmall) {
        box.text = kUdAreaTooSmall;
    } else {
        // A failure before anything was written means the stick does not qualify; after writing
        // began, it means the upgrade failed with the files still there.
        box.text = !end.begun ? kNotUpgradable : kUpgradeFailed;
    }
    return box;
}
