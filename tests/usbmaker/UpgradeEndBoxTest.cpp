// The box that ends a "无损升级": whatever stopped it, a data partition that may be hidden is named
// with the action that brings it back, and no box sends the user to a new making, which would
// erase the files.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "tests/support/Utf8Text.h"
#include "usbmaker/UpgradeEndBox.h"

using testtext::Utf8;

namespace {

// The phrase telling that the data partition is hidden but its files remain; the second test
// expects it in a box exactly when dataPartitionHidden is set.
const wchar_t kHiddenBack[] = L"数据分区暂时被隐藏,文件都还在,";
// The action that brings the hidden partition back; it is expected under the same condition as
// kHiddenBack, though other words may stand between the two.
const wchar_t kPressUpgradeAgain[] = L"再次点击\"无损升级\",数据分区会先恢复显示";

// Each row fixes the exact text, the Windows message-box icon flag (0x40 information, 0x30
// warning, 0x10 error) and whether the box closes itself. In this table a box closes itself only
// when the stick is gone or replaced and no data partition is hidden.
TEST(UpgradeEndBoxTest, EachEndHasItsBox)
{
    struct Row {
        const char* name;
        UpgradeEnd end;
        const wchar_t* text;
        UINT type;
        BOOL autoClose;
    };
    // Builds an end from the five flags that choose most texts; udAreaTooSmall, keptOnEfi and
    // stoppedForOnEfi keep their defaults until the rows in `more` set them.
    auto end = [](bool upgraded, bool addOn, bool begun, bool hidden, StickMismatch refusal) {
        UpgradeEnd e;
        e.upgraded = upgraded;
        e.addOnGivenUp = addOn;
        e.begun = begun;
        e.dataPartitionHidden = hidden;
        e.refusal = refusal;
        return e;
    };
    // "refused before writing" (begun false) is the only row here that advises a new making,
    // because nothing on the stick was written yet.
    const Row rows[] = {
        {"upgraded", end(true, false, true, false, kStickMatches), L"恭喜,启动U盘升级成功,快去装机体验下吧.", 0x40, FALSE},
        {"upgraded without the add-on pack", end(true, true, true, false, kStickMatches),
         L"启动U盘升级成功,但PE增强包没有下载成功,U盘上缺少增强工具.", 0x30, FALSE},
        {"refused before writing", end(false, false, false, false, kStickMatches),
         L"抱歉,启动U盘不符合升级条件,请备份重要文件后尝试全新制作", 0x10, FALSE},
        {"a tool failed", end(false, false, true, false, kStickMatches),
         L"抱歉,启动U盘升级失败,数据分区的文件都还在,请重新插拔U盘后再试", 0x10, FALSE},
        {"a tool failed, the data partition behind", end(false, false, true, true, kStickMatches),
         L"抱歉,启动U盘升级失败,数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
        {"pulled before writing", end(false, false, false, false, kStickGone), L"U盘识别错误,可能已被拔出,请检测后重新尝试",
         0x10, TRUE},
        {"pulled after writing", end(false, false, true, false, kStickGone),
         L"U盘识别错误,可能已被拔出,升级没有完成,数据分区的文件都还在,请插回U盘后再次点击\"无损升级\"", 0x10, TRUE},
        {"pulled with the data partition behind", end(false, false, true, true, kStickGone),
         L"U盘识别错误,可能已被拔出,升级没有完成.\r\n数据分区暂时被隐藏,文件都还在,请插回U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
        {"another stick in its place", end(false, false, true, false, kStickReplaced),
         L"U盘已被更换或重新插入,为保护数据已停止操作,请重新选择U盘后再试", 0x10, TRUE},
        {"another stick, the data partition behind", end(false, false, true, true, kStickReplaced),
         L"U盘已被更换或重新插入,为保护数据已停止操作.\r\n原U盘的数据分区暂时被隐藏,文件都还在,请插回原U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
        {"a tool still at work, the data partition behind", end(false, false, true, true, kStickToolStillRunning),
         L"上一个工具还在操作这个U盘,升级没有完成.\r\n数据分区暂时被隐藏,文件都还在,请等它结束,重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
        {"the volume moved, the data partition behind", end(false, false, true, true, kStickVolumeElsewhere),
         L"U盘的分区已发生变化,为保护数据已停止操作.\r\n数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
    };
    // The end is taken by value, so each change alters a copy and the row built by `end` is left
    // as it was.
    auto with = [](UpgradeEnd e, const std::function<void(UpgradeEnd&)>& change) {
        change(e);
        return e;
    };
    // keptOnEfi names at most three files and then counts the rest: with four files the box reads
    // "a.txt、b.txt、c.txt等4项". stoppedForOnEfi gets its own text only while the data partition is
    // visible; when it is hidden, the hidden-partition failure text takes its place.
    const Row more[] = {
        {"a ud area too small for the new files", with(end(false, false, false, false, kStickMatches),
                                                        [](UpgradeEnd& e) { e.udAreaTooSmall = true; }),
         L"抱歉,U盘的UD分区放不下新版本的启动文件,无法无损升级,U盘上的文件都没有改动.\r\n如需使用新版本,请备份重要文件后尝试全新制作",
         0x10, FALSE},
        {"upgraded beside a user's files on the efi partition", with(end(true, false, true, false, kStickMatches),
            [](UpgradeEnd& e) { e.keptOnEfi = {L"工作报告.docx", L"autorun.inf"}; }),
         L"恭喜,启动U盘升级成功,快去装机体验下吧.\r\nEFI分区里不是本软件写入的文件都已原样保留:工作报告.docx、autorun.inf",
         0x40, FALSE},
        {"upgraded without the add-on pack beside many files", with(end(true, true, true, false, kStickMatches),
            [](UpgradeEnd& e) { e.keptOnEfi = {L"a.txt", L"b.txt", L"c.txt", L"d.txt"}; }),
         L"启动U盘升级成功,但PE增强包没有下载成功,U盘上缺少增强工具.\r\nEFI分区里不是本软件写入的文件都已原样保留:a.txt、b.txt、c.txt等4项",
         0x30, FALSE},
        {"stopped for a user's files on an efi partition that is not fat32",
         with(end(false, false, true, false, kStickMatches), [](UpgradeEnd& e) { e.stoppedForOnEfi = {L"工作报告.docx"}; }),
         L"升级已停止:U盘EFI分区里有不是本软件写入的文件(工作报告.docx),且EFI分区不是FAT32格式,为保护这些文件没有格式化.\r\n"
         L"数据分区可以正常打开,文件都还在.请先把这些文件移到别处,再次点击\"无损升级\"",
         0x10, FALSE},
        {"stopped there, and the data partition stayed behind",
         with(end(false, false, true, true, kStickMatches), [](UpgradeEnd& e) { e.stoppedForOnEfi = {L"工作报告.docx"}; }),
         L"抱歉,启动U盘升级失败,数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示",
         0x10, FALSE},
    };
    // Both tables are joined so one loop checks every row the same way.
    std::vector<Row> all(std::begin(rows), std::end(rows));
    all.insert(all.end(), std::begin(more), std::end(more));
    for (const Row& row : all) {
        const UpgradeEndBoxForm box = UpgradeEndBox(row.end);
        // row.name marks which row failed.
        EXPECT_EQ(Utf8(row.text), Utf8(box.text.GetString())) << row.name;
        EXPECT_EQ(row.type, box.type) << row.name;
        EXPECT_EQ(row.autoClose, box.autoClose) << row.name;
        // Every box counts down 10 seconds, including those that do not close themselves.
        EXPECT_EQ(10, box.seconds) << row.name;
    }
}

// Walks the reasons as ints from kStickMatches to kStickVolumeElsewhere, so it relies on those
// enum values being contiguous and in that order.
TEST(UpgradeEndBoxTest, AHiddenDataPartitionIsNamedWhateverStoppedTheJobAndNoBoxAdvisesAMaking)
{
    for (int reason = kStickMatches; reason <= kStickVolumeElsewhere; ++reason) {
        for (bool hidden : {false, true}) {
            UpgradeEnd end;
            // begun is set for every case: once writing has started, a new making would erase the
            // user's files.
            end.begun = true;
            end.dataPartitionHidden = hidden;
            end.refusal = static_cast<StickMismatch>(reason);
            const std::wstring text = UpgradeEndBox(end).text.GetString();
            // Each failure is labelled with the reason number, the hidden flag and the text
            // actually shown.
            SCOPED_TRACE("reason " + std::to_string(reason) + (hidden ? ", hidden" : "") + ": " + Utf8(text));
            EXPECT_EQ(std::wstring::npos, text.find(L"制作"));
            // Both phrases must be present when the partition is hidden and absent when it is not,
            // so a visible partition is never called hidden.
            EXPECT_EQ(hidden, text.find(kHiddenBack) != std::wstring::npos);
            EXPECT_EQ(hidden, text.find(kPressUpgradeAgain) != std::wstring::npos);
        }
    }
}

}  // namespace
