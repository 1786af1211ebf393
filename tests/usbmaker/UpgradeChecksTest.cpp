// What an upgrade asks of a stick before it writes anything: the room its UD area and EFI
// partition need, and the partition table a making leaves, read from sector 0.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "tests/support/Utf8Text.h"
#include "usbmaker/CompatibleLayout.h"
#include "usbmaker/UpgradeChecks.h"

using testtext::Utf8;

namespace {

TEST(UpgradeSizesTest, TheUdAreaAndEfiNeedsAreCutOnlyAtTheEnd)
{
    struct Row {
        const char* name;
        double udPack, udPe, usbPe, addOn;
        int requiredUd;
        int efiWithUd, efiWithoutUd;
    };
    const Row rows[] = {
        {"the sizes of a sample catalogue", 10.4, 300.2, 400.9, 50.5, 812, 500, 551},
        {"no files at all", 0, 0, 0, 0, 50, 100, 100},
        // Without a UD area the add-on pack lies in the EFI partition: its half MB tips the sum.
        {"fractions", 0.25, 0.25, 0.5, 0.5, 51, 100, 101},
        {"just below the next MB", 0.3, 0.3, 0.3, 0.09, 50, 100, 100},
    };
    for (const Row& row : rows) {
        const UpgradeSizes sizes = UpgradeSizesOf(row.udPack, row.udPe, row.usbPe, row.addOn);
        EXPECT_EQ(row.requiredUd, sizes.requiredUdMb) << row.name;
        EXPECT_EQ(row.efiWithUd, RequiredEfiMb(sizes, true, row.addOn)) << row.name;
        EXPECT_EQ(row.efiWithoutUd, RequiredEfiMb(sizes, false, row.addOn)) << row.name;
    }
}

TEST(UpgradeSizesTest, TheUdAreaMayLackFiftyMegabytesOfTheNeed)
{
    struct Row {
        unsigned int udDataMb;
        int requiredUdMb;
        bool tooSmall;
    };
    const Row rows[] = {
        {500, 560, true},
        {509, 560, true},
        {510, 560, false},
        {520, 560, false},
        {0, 50, false},         // nothing beyond the slack is needed
        {0xFFFFFFFF, 560, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.tooSmall, UdAreaTooSmall(row.udDataMb, row.requiredUdMb))
            << row.udDataMb << " MB of " << row.requiredUdMb;
}

// The upgrade makes the UD area anew in the room the making gave it, and writes into it the same
// files the making wrote: the UD pack, the ISOs of PE record 0 and of the USB PE, the add-on pack.
// With the sizes of a sample catalogue, the area the making left takes the new one, and the new
// one takes every file; counting a PE that never goes there instead of record 0 made it too small.
TEST(UpgradeSizesTest, TheRebuiltUdAreaTakesEveryFileOfTheMaking)
{
    const double udPack = 10.4, pe0 = 300.2, usbPe = 400.9, addOn = 50.5;
    const CompatibleLayout made = CompatibleLayoutOf(udPack, pe0, usbPe, addOn);
    EXPECT_EQ(822, made.udExtendedMb);
    const double roomInFront = made.udPrimaryMb + made.udExtendedMb;   // the data partition starts behind

    const UpgradeSizes sizes = UpgradeSizesOf(udPack, pe0, usbPe, addOn);
    EXPECT_FALSE(UdAreaTooSmall(made.udExtendedMb, sizes.requiredUdMb));
    EXPECT_TRUE(UdAreaRebuildFits(roomInFront, sizes.requiredUdMb));
    const int rebuilt = RebuiltUdExtendedMb(sizes.requiredUdMb);
    EXPECT_EQ(792, rebuilt);
    EXPECT_GE(8 + rebuilt, udPack + pe0 + usbPe + addOn);

    // A PE that the USB road never downloads counts 0: the area came out 491 MB for 762 MB of files.
    EXPECT_LT(RebuiltUdExtendedMb(UpgradeSizesOf(udPack, 0, usbPe, addOn).requiredUdMb), udPack + pe0 + usbPe + addOn);
}

// The new area must fit in front of the data partition; a larger PE than the making's does not.
TEST(UpgradeSizesTest, TheNewUdAreaMustFitInFrontOfTheDataPartition)
{
    struct Row {
        double firstPartitionMb;
        int requiredUdMb;
        bool fits;
    };
    const Row rows[] = {
        {830, 812, true},    // 8 + 792
        {800, 812, true},
        {799, 812, false},
        {830, 843, false},   // a PE 31 MB larger than the making's
        {7, 20, false},      // the primary part alone does not fit
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.fits, UdAreaRebuildFits(row.firstPartitionMb, row.requiredUdMb))
            << row.firstPartitionMb << " MB in front for " << row.requiredUdMb;
}

struct Entry {
    DWORD start;   // sectors
    DWORD count;
};

// Sector 0 with four entries (a count of 0 leaves the entry unused).
std::string Sector(Entry e0, Entry e1, Entry e2 = {0, 0}, Entry e3 = {0, 0})
{
    std::string sector(512, '\0');
    const Entry entries[] = {e0, e1, e2, e3};
    for (int i = 0; i < 4; ++i) {
        BYTE* entry = reinterpret_cast<BYTE*>(&sector[446 + 16 * i]);
        for (int b = 0; b < 4; ++b) {
            entry[8 + b] = static_cast<BYTE>(entries[i].start >> (8 * b));
            entry[12 + b] = static_cast<BYTE>(entries[i].count >> (8 * b));
        }
        entry[4] = entries[i].count ? 0x07 : 0;
    }
    sector[510] = '\x55';
    sector[511] = '\xAA';
    return sector;
}

const DWORD kMb = 2048;   // sectors

TEST(UpgradeMbrTest, ThePartitionTableMustBeAsAMakingLeftIt)
{
    struct Row {
        const char* name;
        std::string sector;
        bool hasUdArea;
        int requiredEfiMb;
        UpgradeMbrVerdict verdict;
        unsigned int efiMb;
    };
    const Row rows[] = {
        {"a compatible stick", Sector({80 * kMb, 14000 * kMb}, {14080 * kMb, 100 * kMb}), true, 100, kUpgradeMbrFits, 100},
        {"a fast stick", Sector({1 * kMb, 14000 * kMb}, {14001 * kMb, 120 * kMb}), false, 100, kUpgradeMbrFits, 120},
        // 100 MB is not below 100 (USB PE of 0.5 MB), but below 101 (1 MB).
        {"EFI partition one MB short", Sector({80 * kMb, 14000 * kMb}, {14080 * kMb, 100 * kMb}), true, 101,
         kUpgradeEfiTooSmall, 100},
        {"EFI size cut to whole MB", Sector({80 * kMb, 14000 * kMb}, {14080 * kMb, 101 * kMb - 1}), true, 101,
         kUpgradeEfiTooSmall, 100},
        {"no second partition", Sector({1 * kMb, 14000 * kMb}, {0, 0}), false, 100, kUpgradeEfiTooSmall, 0},
        // grub4dos's boot code needs the room in front of the first partition; a UD area has its own.
        {"first partition at sector 63 without UD area", Sector({63, 14000 * kMb}, {14001 * kMb, 120 * kMb}), false,
         100, kUpgradeMbrNoRoomInFront, 120},
        {"first partition at sector 63 with UD area", Sector({63, 14000 * kMb}, {14001 * kMb, 120 * kMb}), true, 100,
         kUpgradeMbrFits, 120},
        {"just below 1 MB", Sector({kMb - 1, 14000 * kMb}, {14001 * kMb, 120 * kMb}), false, 100,
         kUpgradeMbrNoRoomInFront, 120},
        {"the EFI partition first on the disk", Sector({200 * kMb, 14000 * kMb}, {1 * kMb, 150 * kMb}), true, 100,
         kUpgradeMbrIrregular, 150},
        {"a partition in entry 2 before the data", Sector({200 * kMb, 14000 * kMb}, {14200 * kMb, 150 * kMb},
                                                          {1 * kMb, 10 * kMb}),
         true, 100, kUpgradeMbrIrregular, 150},
        {"no partition at all", Sector({0, 0}, {0, 0}), true, 100, kUpgradeMbrIrregular, 0},
    };
    for (const Row& row : rows) {
        const BYTE* sector = reinterpret_cast<const BYTE*>(row.sector.data());
        EXPECT_EQ(row.verdict, CheckUpgradeMbr(sector, row.hasUdArea, row.requiredEfiMb)) << row.name;
        EXPECT_EQ(row.efiMb, EfiPartitionMb(sector)) << row.name;
    }
}

// Only the table that bootice leaves while an upgrade shows the EFI partition counts as one that
// an upgrade left half done.
TEST(UpgradeMbrTest, AHalfDoneUpgradeLeavesTheEfiPartitionInTheFirstEntry)
{
    struct Row {
        const char* name;
        std::string sector;
        bool leftInFront;
    };
    const Row rows[] = {
        {"the EFI partition shown first", Sector({14001 * kMb, 120 * kMb}, {1 * kMb, 14000 * kMb}), true},
        {"with a UD area in front", Sector({14080 * kMb, 100 * kMb}, {80 * kMb, 14000 * kMb}), true},
        {"as a making leaves it", Sector({1 * kMb, 14000 * kMb}, {14001 * kMb, 120 * kMb}), false},
        {"one partition", Sector({1 * kMb, 14000 * kMb}, {0, 0}), false},
        {"only the second entry", Sector({0, 0}, {1 * kMb, 14000 * kMb}), false},
        {"a third partition", Sector({14001 * kMb, 120 * kMb}, {1 * kMb, 7000 * kMb}, {7001 * kMb, 7000 * kMb}), false},
        {"a fourth partition", Sector({14001 * kMb, 120 * kMb}, {1 * kMb, 7000 * kMb}, {0, 0}, {7001 * kMb, 7000 * kMb}),
         false},
        {"no partition at all", Sector({0, 0}, {0, 0}), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.leftInFront, IsEfiPartitionLeftInFront(reinterpret_cast<const BYTE*>(row.sector.data()))) << row.name;
}

// The table an upgrade leaves, told from a user's table that lies in the same reverse order: the
// partition in front is the making's EFI partition, the smaller one, at the end of the stick.
TEST(UpgradeMbrTest, AHalfDoneUpgradeIsKnownByTheSmallEfiPartitionInFront)
{
    struct Row {
        const char* name;
        std::string sector;
        bool halfUpgraded;
    };
    const Row rows[] = {
        {"the EFI partition shown first", Sector({14001 * kMb, 120 * kMb}, {1 * kMb, 14000 * kMb}), true},
        {"with a UD area in front", Sector({14080 * kMb, 100 * kMb}, {80 * kMb, 14000 * kMb}), true},
        {"a user's small partition in front of the big one", Sector({121 * kMb, 14000 * kMb}, {1 * kMb, 120 * kMb}), false},
        {"as a making leaves it", Sector({1 * kMb, 14000 * kMb}, {14001 * kMb, 120 * kMb}), false},
        {"a third partition", Sector({14001 * kMb, 120 * kMb}, {1 * kMb, 7000 * kMb}, {7001 * kMb, 7000 * kMb}), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.halfUpgraded, IsHalfUpgradedTable(reinterpret_cast<const BYTE*>(row.sector.data()))) << row.name;
}

TEST(UpgradeMbrTest, EachRefusalHasItsText)
{
    EXPECT_EQ(nullptr, UpgradeMbrRefusalText(kUpgradeMbrFits));
    EXPECT_EQ("获取MBR分区排列不规则,无法升级", Utf8(UpgradeMbrRefusalText(kUpgradeMbrIrregular)));
    EXPECT_EQ("第一个分区前面空闲空间小地1M,无法升级", Utf8(UpgradeMbrRefusalText(kUpgradeMbrNoRoomInFront)));
    EXPECT_EQ("EFI分区太小,无法升级", Utf8(UpgradeMbrRefusalText(kUpgradeEfiTooSmall)));
}

}  // namespace
