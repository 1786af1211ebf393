// What the unattended restore makes of its arguments and of the disk it finds the image on.
#include "workflow/RestoreArguments.h"
#include <gtest/gtest.h>

namespace {

struct IndexCase {
    const wchar_t* argument;
    const wchar_t* expected;
};

class RestoreIndexTest : public ::testing::TestWithParam<IndexCase> {};

// The cases show that only an all-digit string above zero is kept, with its leading zeros dropped
// ("010" gives "10"); a sign, a space, a trailing letter, zero or the eleven-digit value all fall
// back to "1".
TEST_P(RestoreIndexTest, PositiveDecimalIndexesAreKeptAnythingElseIsOne)
{
    EXPECT_STREQ(RestoreIndexText(GetParam().argument).GetString(), GetParam().expected);
}

// A null argument and an empty one are treated alike and give "1".
INSTANTIATE_TEST_SUITE_P(
    Arguments, RestoreIndexTest,
    ::testing::Values(IndexCase{nullptr, L"1"}, IndexCase{L"", L"1"}, IndexCase{L"2", L"2"},
                      // Images 10 and 20 of a multi-image WIM are images of their own.
                      IndexCase{L"10", L"10"}, IndexCase{L"20", L"20"}, IndexCase{L"12", L"12"},
                      IndexCase{L"010", L"10"}, IndexCase{L"0", L"1"}, IndexCase{L"00", L"1"},
                      IndexCase{L"-3", L"1"}, IndexCase{L"+3", L"1"}, IndexCase{L"3a", L"1"},
                      IndexCase{L" 3", L"1"}, IndexCase{L"abc", L"1"}, IndexCase{L"99999999999", L"1"}));

TEST(RestoreImagePathTest, APathWithoutDriveIsTakenFromTheProgramFolder)
{
    EXPECT_STREQ(ResolveRestoreImagePath(L"D:\\img\\win7.gho", L"C:\\tools").GetString(), L"D:\\img\\win7.gho");
    // "e:win7.gho" has a drive part, even though it names no root folder, so it is returned
    // unchanged.
    EXPECT_STREQ(ResolveRestoreImagePath(L"e:win7.gho", L"C:\\tools").GetString(), L"e:win7.gho");
    EXPECT_STREQ(ResolveRestoreImagePath(L"img\\win7.gho", L"C:\\tools").GetString(), L"C:\\tools\\img\\win7.gho");
    // A leading backslash gives no drive part, so the path is still appended after a separator,
    // which leaves two backslashes in the result.
    EXPECT_STREQ(ResolveRestoreImagePath(L"\\img\\win7.gho", L"C:\\tools").GetString(),
                 L"C:\\tools\\\\img\\win7.gho");
    // When the program folder already ends with a backslash, no second one is added: "D:\\" and
    // "img\\win7.gho" give "D:\\img\\win7.gho".
    EXPECT_STREQ(ResolveRestoreImagePath(L"img\\win7.gho", L"D:\\").GetString(), L"D:\\img\\win7.gho");
    EXPECT_STREQ(PathDrivePart(L"E:\\win7.gho").GetString(), L"E:");
    EXPECT_STREQ(PathDrivePart(L"win7.gho").GetString(), L"");
}

// Four partitions: one with no letter, M: and D: with bus type 11, and E: with bus type 7; the
// tests below expect only D: to keep its image in place.
void FillPartitions(CArray<total_partition_info, total_partition_info&>& partitions)
{
    const struct {
        const wchar_t* letter;
        int bus;
    } rows[] = {{L"", 11}, {L"M:", 11}, {L"D:", 11}, {L"E:", 7}};
    for (const auto& row : rows) {
        total_partition_info partition;
        partition.driveLetter = row.letter;
        partition.busType = row.bus;
        partitions.Add(partition);
    }
}

TEST(RestoreImageCopyTest, OnlyAnImageOnAFixedDiskStaysWhereItIs)
{
    CArray<total_partition_info, total_partition_info&> partitions;
    FillPartitions(partitions);
    EXPECT_FALSE(ImageNeedsCopy(L"D:", partitions));
    EXPECT_TRUE(ImageNeedsCopy(L"E:", partitions));
    // A letter no partition carries (a network or optical drive), or one written in lower case.
    EXPECT_TRUE(ImageNeedsCopy(L"R:", partitions));
    EXPECT_TRUE(ImageNeedsCopy(L"d:", partitions));
}

TEST(RestoreImageCopyTest, TheSystemDriveIsRecognisedInAnyCase)
{
    EXPECT_TRUE(ImageOnSystemDrive(L"M:\\img\\a.gho", L"M:"));
    EXPECT_TRUE(ImageOnSystemDrive(L"m:\\a.gho", L"M:"));
    EXPECT_FALSE(ImageOnSystemDrive(L"D:\\a.gho", L"M:"));
    // An empty system drive matches no path.
    EXPECT_FALSE(ImageOnSystemDrive(L"D:\\a.gho", L""));
}

TEST(RestoreCopyProgressTest, PercentIsCutToAWholeNumber)
{
    const struct {
        LONGLONG transferred, total;
        const wchar_t* text;
    } cases[] = {
        {0, 0, L"正在复制镜像文件,已完成0%..."},
        {0, 1000, L"正在复制镜像文件,已完成0%..."},
        {999, 1000, L"正在复制镜像文件,已完成99%..."},
        {1000, 1000, L"正在复制镜像文件,已完成100%..."},
        {2LL << 32, 3LL << 32, L"正在复制镜像文件,已完成66%..."},
    };
    // The cases show that transferred * 100 / total is cut, not rounded: 999 of 1000 gives 99, and
    // 2 << 32 of 3 << 32 gives 66 from 66.67. A zero total gives 0.
    for (const auto& c : cases)
        EXPECT_STREQ(FormatCopyProgressText(L"镜像文件", c.transferred, c.total).GetString(), c.text) << c.transferred;
}

}  // namespace
