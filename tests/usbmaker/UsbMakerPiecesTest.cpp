// The USB maker's small rules, each against a table: what fbinst's info text says of the UD
// area, the console dots of a running fbinst, where a file goes in the UD area, and which making
// procedures a mode runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/Utf8Text.h"
#include "usbmaker/CompatibleLayout.h"
#include "usbmaker/FastLayout.h"
#include "usbmaker/FbinstInfoText.h"
#include "usbmaker/MakingModes.h"
#include "usbmaker/StickRefusalText.h"
#include "usbmaker/StickSizes.h"
#include "usbmaker/UdFileTarget.h"
#include "usbmaker/UsbMaker.h"

using testtext::Utf8;

namespace {

// One row of the fbinst table: the text fbinst printed, the result expected from UdDataSize, the
// size in MB it should store, and whether the read info should flag a corrupted MBR.
struct InfoCase {
    const char* name;
    const wchar_t* printed;
    UdSizeResult result;
    unsigned int sizeMb;   // when found
    bool corrupted;
};

TEST(FbinstInfoTest, ReadsTheUdAreaFromWhatFbinstPrinted)
{
    // The rows fit a data size counted in units of 2048 per MB, summed over every data size line
    // and then cut down. For example, 204800 / 2048 = 100, 1024 + 1024 = 2048 gives 1, and 2047
    // gives 0 yet still counts as found. A total of zero, or a line with no leading blank, gives
    // unknown instead.
    const InfoCase cases[] = {
        {"one area of 100 MB", L"disk size: 31457280\r\n data size: 204800\r\n", kUdSizeFound, 100, false},
        {"two areas add up", L" data size: 1024\n data size: 1024\n", kUdSizeFound, 1, false},
        {"below a whole MB", L" data size: 2047\n", kUdSizeFound, 0, false},
        {"upper case is read too", L"  DATA SIZE: 4096\n", kUdSizeFound, 2, false},
        {"nothing printed", L"", kUdSizeUnknown, 0, false},
        {"no data size", L"fbinst version 1.7\n", kUdSizeUnknown, 0, false},
        {"sizes of nothing", L" data size: 0\n", kUdSizeUnknown, 0, false},
        {"no UD area", L"Error: FB MBR not initialized\n", kUdAreaMissing, 0, false},
        {"a corrupted MBR still names its sizes", L"error: fb mbr corrupted\n data size: 8192\n", kUdSizeFound, 4, true},
        {"no blank before the words", L"data size: 204800\n", kUdSizeUnknown, 0, false},
    };
    for (const InfoCase& c : cases) {
        const FbinstInfo info = ReadFbinstInfo(c.printed);
        // 12345 is a sentinel. If it survives a non-found result, that proves UdDataSize left the
        // output untouched.
        unsigned int sizeMb = 12345;
        EXPECT_EQ(c.result, UdDataSize(info, &sizeMb)) << c.name;
        if (c.result == kUdSizeFound)
            EXPECT_EQ(c.sizeMb, sizeMb) << c.name;
        else
            EXPECT_EQ(12345u, sizeMb) << c.name << ": nothing stored";
        // The corrupted flag is checked on every row, so a corrupted MBR line must still let the
        // data sizes after it be read.
        EXPECT_EQ(c.corrupted, info.corrupted) << c.name;
    }
}

TEST(ConsoleDotsTest, EachDotAmongTheFirstTwentyCellsIsFivePercent)
{
    struct Row {
        std::wstring cells;
        int percent;
    };
    // Only dots count; letters and blanks in a cell are skipped. "writing .. . ." holds 4 dots, so
    // 4 * 5 = 20, and seven dots give 35.
    const Row rows[] = {
        {L"", 0},
        {L".......             ", 35},
        {L"....................", 100},
        {L"..........          ..........", 50},   // cells after the twentieth are not read
        {L"writing .. . .", 20},
    };
    // The length is passed apart from the text, so the rows check that the count stops at the
    // twentieth cell rather than at the end of the string.
    for (const Row& row : rows)
        EXPECT_EQ(row.percent, ConsoleDotsPercent(row.cells.c_str(), static_cast<int>(row.cells.size())))
            << Utf8(row.cells);
}

TEST(UdFileTargetTest, NamesAreUpperCaseAndFolderedByTheirKind)
{
    struct Row {
        const wchar_t* name;
        const wchar_t* path;
        bool loadWhole;
        const wchar_t* udPath;
    };
    // A non-empty name wins over the path's file name, so MENUUD3.LST lands as MENU.LST. An empty
    // name takes the file name from the path. The extension picks the folder whatever its case.
    // The last three rows load whole and get no UD path.
    const Row rows[] = {
        {L"menu.lst", L"C:\\w\\tools\\MENUUD3.LST", false, L"BOOT/GRUB/MENU.LST"},
        {L"", L"C:\\w\\down\\oemhx64.iso", false, L"BOOT/OEMHX64.ISO"},
        {L"dos.Img", L"C:\\w\\dos.img", false, L"BOOT/IMGS/DOS.IMG"},
        {L"", L"C:\\w\\down\\ud.pack", true, L""},
        {L"", L"C:\\w\\down\\udpack", true, L""},
        {L"readme.iso.txt", L"C:\\w\\x", true, L""},
    };
    for (const Row& row : rows) {
        // Each folder prefix ends in a slash, and the expected paths are that prefix followed
        // directly by the upper-cased name.
        const UdFileTarget target = ChooseUdFileTarget(row.name, row.path, L"BOOT/", L"BOOT/GRUB/", L"BOOT/IMGS/");
        EXPECT_EQ(row.loadWhole, target.loadWhole) << Utf8(row.path);
        EXPECT_EQ(Utf8(row.udPath), Utf8(std::wstring(target.udPath))) << Utf8(row.path);
    }
}

TEST(StickSizesTest, SizesAreAddedAsFractionsOfAMegabyteAndCutOnlyAtTheEnd)
{
    struct Row {
        const char* name;
        std::vector<unsigned long long> fileBytes;
        int constantMb;
        int wholeMb;
    };
    // Bytes become MB as fractions of 1048576, are added, and are cut once. For example, 1572864 +
    // 1572864 + 524288 bytes is 1.5 + 1.5 + 0.5 = 3.5 MB, plus the constant 8 is 11.5, which
    // becomes 11. 4831838208 bytes is exactly 4608 MB.
    const Row rows[] = {
        {"nothing", {}, 0, 0},
        {"a file never opened counts 0", {0}, 100, 100},
        {"one whole MB", {1048576}, 0, 1},
        {"halves add up to a whole", {524288, 524288}, 0, 1},
        {"just below a whole MB is cut", {1048575}, 0, 0},
        {"three files and a constant", {1572864, 1572864, 524288}, 8, 11},
        {"a 4.5 GB image", {4831838208ull}, 0, 4608},
    };
    for (const Row& row : rows) {
        // The sum starts as a double from the constant, so file fractions are never cut before
        // WholeMb.
        double sum = row.constantMb;
        for (unsigned long long bytes : row.fileBytes) {
            // Only fileSize is set; RecordSizeMb is expected to read nothing else of the record.
            COnlinefileinfo record;
            record.fileSize = bytes;
            sum += RecordSizeMb(record);
        }
        EXPECT_EQ(row.wholeMb, WholeMb(sum)) << row.name;
    }
}

TEST(CompatibleLayoutTest, PartitionAndUdSizesAreCutOnlyAtTheEnd)
{
    struct Row {
        const char* name;
        double udPack, pe0, usbPe, addOn;
        int efi, ud, extended;
    };
    // The rows fit efi = 100 + pe0 + usbPe and ud = 80 + all four sizes, each cut once. For the
    // sample, 100 + 300.2 + 400.9 = 801.1 gives 801, and 80 + 762.0 gives 842. The extended part
    // is 20 MB below ud in every row.
    const Row rows[] = {
        {"the sizes of a sample catalogue", 10.4, 300.2, 400.9, 50.5, 801, 842, 822},
        {"no files at all", 0, 0, 0, 0, 100, 80, 60},
        {"fractions that add up to a whole", 0.5, 0.25, 0.25, 0.5, 100, 81, 61},
        {"just below the next MB", 0.3, 0.3, 0.3, 0.09, 100, 80, 60},
    };
    for (const Row& row : rows) {
        const CompatibleLayout layout = CompatibleLayoutOf(row.udPack, row.pe0, row.usbPe, row.addOn);
        EXPECT_EQ(row.efi, layout.efiMb) << row.name;
        EXPECT_EQ(row.ud, layout.udMb) << row.name;
        // The UD primary part stays at 8 MB whatever the sizes.
        EXPECT_EQ(8, layout.udPrimaryMb) << row.name;
        EXPECT_EQ(row.extended, layout.udExtendedMb) << row.name;
    }
}

TEST(FastLayoutTest, TheEfiPartitionHoldsThePackBothPeImagesTheAddOnAndRoom)
{
    struct Row {
        const char* name;
        double udPack, pe0, usbPe, addOn;
        int efi;
    };
    // The rows fit efi = 120 + all four sizes, cut once. For the sample, 120 + 762.0 = 882. The
    // fractions row gives 121.5 → 121, and 120.99 → 120.
    const Row rows[] = {
        {"the sizes of a sample catalogue", 10.4, 300.2, 400.9, 50.5, 882},
        {"no files at all", 0, 0, 0, 0, 120},
        {"fractions that add up to a whole", 0.5, 0.25, 0.25, 0.5, 121},
        {"just below the next MB", 0.3, 0.3, 0.3, 0.09, 120},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.efi, FastEfiSizeMb(row.udPack, row.pe0, row.usbPe, row.addOn)) << row.name;
}

TEST(CompatibleLayoutTest, TheMarkerLineHoldsTheLocalTimeToTheMinute)
{
    struct Row {
        WORD year, month, day, hour, minute;
        const wchar_t* line;
    };
    // The year is written in four digits and month and day with two, while hour and minute carry
    // no leading zero, so 9:05 is written "9-5".
    const Row rows[] = {
        {2021, 10, 8, 9, 5, L"2021-10-08-9-5"},
        {2026, 12, 13, 23, 59, L"2026-12-13-23-59"},
        {2027, 1, 1, 0, 0, L"2027-01-01-0-0"},
    };
    for (const Row& row : rows) {
        SYSTEMTIME time = {};
        time.wYear = row.year;
        time.wMonth = row.month;
        time.wDay = row.day;
        time.wHour = row.hour;
        time.wMinute = row.minute;
        // Seconds are set to a non-zero value so that a marker line that included them would fail
        // to match.
        time.wSecond = 42;
        EXPECT_EQ(Utf8(row.line), Utf8(std::wstring(MarkerLine(time))));
    }
}

TEST(MakingModesTest, SmartTriesEachProcedureUntilOneMakesTheStick)
{
    struct Row {
        const char* name;
        int mode;
        bool compatibleMakes, fastMakes, isoMakes;
        const char* ran;
        BOOL made;
    };
    // In smart mode the procedures run in the order compatible, fast, ISO, and the run stops at
    // the first that makes the stick. A single mode runs only its own procedure and returns its
    // result. An unknown mode runs none and returns FALSE.
    const Row rows[] = {
        {"smart, compatible makes it", kUsbMakeSmart, true, true, true, "c", TRUE},
        {"smart, fast makes it", kUsbMakeSmart, false, true, true, "cf", TRUE},
        {"smart, ISO makes it", kUsbMakeSmart, false, false, true, "cfi", TRUE},
        {"smart, none makes it", kUsbMakeSmart, false, false, false, "cfi", FALSE},
        {"compatible only", kUsbMakeCompatible, false, true, true, "c", FALSE},
        {"fast only", kUsbMakeFast, true, true, false, "f", TRUE},
        {"ISO only", kUsbMakeIso, true, true, false, "i", FALSE},
        {"unknown mode", 7, true, true, true, "", FALSE},
    };
    for (const Row& row : rows) {
        // Each procedure appends its letter, so the string records both which procedures ran and
        // in what order.
        std::string ran;
        const BOOL made = RunMakingModes(
            row.mode, [&] { ran += "c"; return row.compatibleMakes ? TRUE : FALSE; },
            [&] { ran += "f"; return row.fastMakes ? TRUE : FALSE; }, [&] { ran += "i"; return row.isoMakes ? TRUE : FALSE; });
        EXPECT_EQ(row.made, made) << row.name;
        EXPECT_EQ(row.ran, ran) << row.name;
    }
}

// A job whose stick guard refused (the stick went, or the user closed the program) tries no
// further mode of the smart mode.
TEST(MakingModesTest, SmartTriesNoFurtherProcedureOnceTheJobEnded)
{
    std::string ran;
    bool ended = false;
    // The fourth argument reports whether the job has ended. Once it turns true after compatible
    // fails, fast and ISO are skipped even though either would have made the stick.
    const BOOL made = RunMakingModes(
        kUsbMakeSmart, [&] { ran += "c"; ended = true; return FALSE; }, [&] { ran += "f"; return TRUE; },
        [&] { ran += "i"; return TRUE; }, [&] { return ended; });
    EXPECT_FALSE(made);
    EXPECT_EQ("c", ran);
}

}  // namespace

namespace {

// The user hears why the stick was left alone: each reason its own sentence, the job's own text
// for a stick that is gone.
TEST(StickRefusalTextTest, EachReasonHasTheSentenceTheUserReads)
{
    // kLost is both the expected text for a gone stick and the job's text passed in, so a gone
    // stick must yield the text the caller gave. The number, replaced, size and model reasons all
    // share one sentence.
    const wchar_t kLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试制作";
    const wchar_t kSwapped[] = L"U盘已被更换或重新插入,为保护数据已停止操作,请重新选择U盘后再试";
    const struct {
        StickMismatch reason;
        const wchar_t* text;
    } cases[] = {
        {kStickGone, kLost},
        {kStickNumberChanged, kSwapped},
        {kStickReplaced, kSwapped},
        {kStickSizeChanged, kSwapped},
        {kStickModelChanged, kSwapped},
        {kStickNotUsb, L"选中的磁盘已不是USB设备,为保护数据已停止操作"},
        {kStickFixedWithoutTick, L"选中的是移动硬盘,请勾选\"支持移动硬盘\"后再试"},
        {kStickHoldsSystem, L"选中的磁盘上有正在运行的系统,不能对它操作,请选择其他U盘"},
        {kStickHoldsProgram, L"本软件正在选中的U盘上运行,不能对它操作,请把我移出U盘再运行"},
        {kStickToolStillRunning, L"上一个工具还在操作这个U盘,请等它结束后再试"},
        {kStickVolumeElsewhere, L"U盘的分区已发生变化,为保护数据已停止操作,请重新插拔U盘后再试"},
    };
    // Both sides are compared as std::wstring so the whole sentence must match. On a mismatch the
    // reason's number is printed.
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.text), std::wstring(StickRefusalText(c.reason, kLost).GetString()))
            << "reason " << c.reason;
}

}  // namespace
