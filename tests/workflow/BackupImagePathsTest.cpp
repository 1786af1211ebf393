// The backup page's path rules: the format's extension, switching formats and the default name.
#include "workflow/BackupImagePaths.h"
#include <gtest/gtest.h>

namespace {

// The current extension is matched without regard to case and replaced by the new one in capitals,
// so "system.gho" becomes "system.WIM"; a path that does not end with it, even the empty one, gets
// the new extension appended.
TEST(BackupImagePathsTest, SwitchingTheFormatTurnsTheExtensionOverAndBack)
{
    const struct {
        const wchar_t* path;
        int from, to;
        const wchar_t* expected;
    } cases[] = {
        {L"N:\\bak\\v_WIN10_64.GHO", kFormatGho, kFormatWim, L"N:\\bak\\v_WIN10_64.WIM"},
        {L"N:\\bak\\v_WIN10_64.WIM", kFormatWim, kFormatGho, L"N:\\bak\\v_WIN10_64.GHO"},
        {L"D:\\bak\\system.gho", kFormatGho, kFormatWim, L"D:\\bak\\system.WIM"},
        // A path that does not end with the current extension keeps its end.
        {L"D:\\bak\\system.img", kFormatGho, kFormatWim, L"D:\\bak\\system.img.WIM"},
        {L"D:\\bak\\system.wim", kFormatGho, kFormatWim, L"D:\\bak\\system.wim.WIM"},
        {L"", kFormatGho, kFormatWim, L".WIM"},
    };
    // Streaming the input path into each expectation names the failing case in the report.
    for (const auto& c : cases)
        EXPECT_STREQ(SwitchImageFormat(c.path, c.from, c.to).GetString(), c.expected) << c.path;
}

// An extension already present in any case is kept as written; another format's extension is not
// replaced, only followed.
TEST(BackupImagePathsTest, AChosenTargetGetsTheFormatsExtensionUnlessItHasIt)
{
    EXPECT_STREQ(WithImageFormatExtension(L"D:\\bak\\system", kFormatWim).GetString(), L"D:\\bak\\system.WIM");
    EXPECT_STREQ(WithImageFormatExtension(L"D:\\bak\\system.wim", kFormatWim).GetString(), L"D:\\bak\\system.wim");
    EXPECT_STREQ(WithImageFormatExtension(L"D:\\bak\\system.GHO", kFormatGho).GetString(), L"D:\\bak\\system.GHO");
    EXPECT_STREQ(WithImageFormatExtension(L"D:\\bak\\system.wim", kFormatGho).GetString(), L"D:\\bak\\system.wim.GHO");
}

// The parts are joined with underscores, and the flag picks the bitness: TRUE gives "64", FALSE
// gives "32".
TEST(BackupImagePathsTest, TheDefaultNameCarriesTheSystemAndItsBitness)
{
    EXPECT_STREQ(DefaultBackupName(L"VX", L"WIN10", TRUE).GetString(), L"VX_WIN10_64");
    EXPECT_STREQ(DefaultBackupName(L"VX", L"WIN7", FALSE).GetString(), L"VX_WIN7_32");
}

}  // namespace
