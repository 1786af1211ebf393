// Partition type names, installed-Windows names and partition keys.
#include <gtest/gtest.h>
#include "disk/DiskSizeText.h"
#include "disk/DriveLetters.h"
#include "disk/PartitionNames.h"
#include "disk/SimulatedMachine.h"

namespace {

struct NameCase {
    const wchar_t* input;
    const wchar_t* name;
};

class GptNameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(GptNameTest, NamesTheType)
{
    // GUID names match upper-case text only: the lower-case ESP GUID comes back unchanged rather
    // than as "ESP".
    EXPECT_EQ(GptPartitionTypeName(GetParam().input), CString(GetParam().name));
}
INSTANTIATE_TEST_SUITE_P(
    Types, GptNameTest,
    ::testing::Values(NameCase{L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", L"ESP"},
                      NameCase{L"c12a7328-f81f-11d2-ba4b-00a0c93ec93b", L"c12a7328-f81f-11d2-ba4b-00a0c93ec93b"},
                      NameCase{L"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", L"MSR"},
                      NameCase{L"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", L"Basic"},
                      NameCase{L"142F5F5D-B9E5-4433-87C0-68B6B72699C7", L"Hidden_Basic"},
                      NameCase{L"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", L"恢复"},
                      NameCase{L"00000000-0000-0000-0000-000000000000", L"Unused"},
                      NameCase{L"E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D", L"Storage"}));

struct MbrCase {
    BYTE type;
    const wchar_t* name;
};
class MbrNameTest : public ::testing::TestWithParam<MbrCase> {};
TEST_P(MbrNameTest, NamesTheTypeByte)
{
    // The entry is zeroed so that only the type byte can affect the name.
    PARTITION_INFORMATION_MBR entry = {};
    entry.PartitionType = GetParam().type;
    EXPECT_EQ(MbrPartitionTypeName(entry), CString(GetParam().name));
}
// Known bytes map to names, and any other byte is shown as its decimal value: 0x83 gives "131",
// 0x14 gives "20" and 0x00 gives "0".
INSTANTIATE_TEST_SUITE_P(Types, MbrNameTest,
                         ::testing::Values(MbrCase{0x07, L"NTFS"}, MbrCase{0x0B, L"FAT32"}, MbrCase{0x0F, L"LBA"},
                                           MbrCase{0x17, L"Hidden_NTFS"}, MbrCase{0x1F, L"Hidden_LBA"},
                                           MbrCase{0x42, L"RAID"}, MbrCase{0x83, L"131"}, MbrCase{0x14, L"20"},
                                           MbrCase{0x00, L"0"}));

class VersionNameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(VersionNameTest, NamesTheWindows)
{
    // Versions are named by their major.minor part. Both 4.0 and 11.0 fall through to "SYSTEM".
    EXPECT_EQ(OsNameOfVersion(GetParam().input), CString(GetParam().name));
}
INSTANTIATE_TEST_SUITE_P(Versions, VersionNameTest,
                         ::testing::Values(NameCase{L"10.0.19041.1", L"WIN10"}, NameCase{L"6.3.9600.17031", L"WIN8.1"},
                                           NameCase{L"6.2.9200.0", L"WIN8"}, NameCase{L"6.1.7601.17514", L"WIN7"},
                                           NameCase{L"6.0.6002.18005", L"VISTA"}, NameCase{L"5.2.3790.0", L"WIN2003"},
                                           NameCase{L"5.1.2600.5512", L"WINXP"}, NameCase{L"5.0.2195.6717", L"WIN2000"},
                                           NameCase{L"4.0.1381.1", L"SYSTEM"}, NameCase{L"11.0.1.1", L"SYSTEM"}));

TEST(GuidToStringTest, WritesUpperCaseWithoutBraces)
{
    GUID guid = {};
    // Braces and lower case are accepted on input. The output is upper case without braces.
    ASSERT_TRUE(ParseGuidText(L"{c12a7328-f81f-11d2-ba4b-00a0c93ec93b}", guid));
    EXPECT_EQ(GuidToString(guid), CString(L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B"));
}

struct KeyCase {
    const wchar_t* key;
    bool valid;
};
class PartitionKeyTest : public ::testing::TestWithParam<KeyCase> {};
TEST_P(PartitionKeyTest, AcceptsTwoDecimalNumbers)
{
    CString disk, partition;
    // A valid key is two decimal numbers joined by exactly one colon. Cases "0:0" and "0:01" show
    // that a partition of zero, or one with a leading zero, is rejected.
    EXPECT_EQ(SplitPartitionKey(GetParam().key, disk, partition), GetParam().valid);
}
INSTANTIATE_TEST_SUITE_P(Keys, PartitionKeyTest,
                         ::testing::Values(KeyCase{L"0:9", true}, KeyCase{L"0:10", true}, KeyCase{L"1:20", true},
                                           KeyCase{L"12:100", true}, KeyCase{L"0:0", false}, KeyCase{L"0:01", false},
                                           KeyCase{L"0", false}, KeyCase{L":1", false}, KeyCase{L"a:1", false},
                                           KeyCase{L"0:1:2", false}, KeyCase{L"0:-1", false}, KeyCase{L"", false}));

}  // namespace

namespace {

struct DiskSizeCase {
    unsigned __int64 bytes;
    const wchar_t* text;
};

class DiskSizeTextTest : public ::testing::TestWithParam<DiskSizeCase> {};
TEST_P(DiskSizeTextTest, ShowsAWholeNumberAndItsUnit)
{
    EXPECT_EQ(FormatDiskSize(GetParam().bytes), CString(GetParam().text));
}
// Units step by 1000. Sizes below a terabyte round up (1001 bytes gives 2KB), and from a terabyte
// on they round down. The largest 64-bit value, about 18.4 EB, shows as "18EB".
INSTANTIATE_TEST_SUITE_P(
    Sizes, DiskSizeTextTest,
    ::testing::Values(DiskSizeCase{0, L"0bytes"},   // an empty card reader
                      DiskSizeCase{512, L"512bytes"}, DiskSizeCase{999, L"999bytes"}, DiskSizeCase{1000, L"1KB"},
                      DiskSizeCase{1001, L"2KB"},   // rounded up below terabytes
                      DiskSizeCase{16008609792ULL, L"17GB"}, DiskSizeCase{1000204886016ULL, L"1TB"},
                      DiskSizeCase{1999000000000ULL, L"1TB"},   // rounded down from terabytes on
                      // 999.5 GB becomes 0.9995 TB: never "0TB" for a disk the user may wipe.
                      DiskSizeCase{999500000000ULL, L"1TB"}, DiskSizeCase{999999999999ULL, L"1TB"},
                      DiskSizeCase{999000000000ULL, L"999GB"}, DiskSizeCase{18446744073709551615ULL, L"18EB"}));

}  // namespace
