/*
 * Tests the pure layout helpers behind the custom message box, without opening a window. The type
 * bits choose the caption, the icon resource and the id of the first button. The text is split
 * into lines, and the measured line sizes give the text block and the box size. The button
 * rectangles are then placed inside that box. Each case lists its expected numbers, so the margins
 * and minimums can be read off the tables.
 */
#include <gtest/gtest.h>
#include "controls/MessageBoxLayout.h"

namespace {
TEST(MessageBoxLayoutTest, TypesChooseCaptionIconAndFirstAnswer)
{
    // The type values are the standard MB_ICON* bits, with 0x04 (MB_YESNO) added where the first
    // answer becomes IDYES; 0x00 and 0x50 show the fallback to the information look.
    struct Case {
        UINT type;
        const wchar_t* caption;
        const wchar_t* icon;
        int firstAnswer;
    } const cases[] = {
        {0x10, L"错误", L"res/error.png", IDOK},
        {0x20, L"温馨提示", L"res/question.png", IDOK},
        {0x24, L"温馨提示", L"res/question.png", IDYES},
        {0x30, L"警告", L"res/exclamation.png", IDOK},
        {0x34, L"警告", L"res/exclamation.png", IDYES},
        {0x40, L"温馨提示", L"res/information.png", IDOK},
        {0x00, L"温馨提示", L"res/information.png", IDOK},
        {0x50, L"温馨提示", L"res/information.png", IDOK},
    };
    // Streaming the type in hex names the failing case in the assertion message.
    for (const Case& c : cases) {
        const MessageBoxLook look = MessageBoxLookForType(c.type);
        EXPECT_STREQ(c.caption, look.caption) << std::hex << c.type;
        EXPECT_STREQ(c.icon, look.iconEntry) << std::hex << c.type;
        EXPECT_EQ(c.firstAnswer, MessageBoxFirstAnswer(c.type)) << std::hex << c.type;
    }
}

TEST(MessageBoxLayoutTest, SplitsAtEachCrLfOnly)
{
    // A lone "\n" stays inside its line, and two CRLFs in a row give an empty line between them.
    const std::vector<CString> lines = SplitMessageLines(L"one\r\ntwo\nstill two\r\n\r\nfour");
    ASSERT_EQ(4u, lines.size());
    EXPECT_STREQ(L"one", lines[0]);
    EXPECT_STREQ(L"two\nstill two", lines[1]);
    EXPECT_STREQ(L"", lines[2]);
    EXPECT_STREQ(L"four", lines[3]);
    // An empty text still gives one (empty) line, never zero.
    EXPECT_EQ(1u, SplitMessageLines(L"").size());
}

// The height sums the top margin 40, gap 20, text block, gap 25, button 35 and bottom margin 20;
// for one line that is 40 + 20 + 45 + 25 + 35 + 20 = 185.
TEST(MessageBoxLayoutTest, SizesFollowTheMeasuredLines)
{
    struct Case {
        const char* what;
        std::vector<SIZE> lines;
        MessageBoxLayout expected;
    } const cases[] = {
        // An empty text keeps the minimum width and the icon's height.
        {"empty text", {{0, 0}}, {0, 45, 350, 40 + 20 + 45 + 25 + 35 + 20}},
        {"one short line", {{120, 19}}, {120, 45, 350, 185}},
        // Three lines of 19: 57 + 5 = 62 is taller than the icon.
        {"three lines", {{100, 19}, {180, 19}, {60, 19}}, {180, 62, 350, 40 + 20 + 62 + 25 + 35 + 20}},
        // 244 + 106 = 350 exactly, one more pixel widens the box.
        {"line at the minimum", {{244, 19}}, {244, 45, 350, 185}},
        {"long line widens", {{600, 19}}, {600, 45, 706, 185}},
    };
    // The text width is the widest line, and the box width is the larger of 350 and textWidth +
    // 106.
    for (const Case& c : cases) {
        const MessageBoxLayout layout = CalcMessageBoxLayout(c.lines);
        EXPECT_EQ(c.expected.textWidth, layout.textWidth) << c.what;
        EXPECT_EQ(c.expected.textHeight, layout.textHeight) << c.what;
        EXPECT_EQ(c.expected.boxWidth, layout.boxWidth) << c.what;
        EXPECT_EQ(c.expected.boxHeight, layout.boxHeight) << c.what;
    }
}

// A button is 100 wide and 35 tall, with its top at 40 + 20 + 45 + 25 = 130, which leaves the
// 20-pixel margin below 165.
TEST(MessageBoxLayoutTest, ButtonsSitAboveTheBottomMargin)
{
    const MessageBoxLayout layout = {120, 45, 350, 185};
    const MessageBoxButtons one = PlaceMessageBoxButtons(layout, 0x40);
    EXPECT_FALSE(one.twoButtons);
    // A single button is centred: (350 - 100) / 2 = 125.
    EXPECT_EQ(125, one.first.left);
    EXPECT_EQ(225, one.first.right);
    EXPECT_EQ(130, one.first.top);
    EXPECT_EQ(165, one.first.bottom);

    const MessageBoxButtons two = PlaceMessageBoxButtons(layout, 0x24);
    EXPECT_TRUE(two.twoButtons);
    // Two buttons with a 20-pixel gap span 220, so they start at (350 - 220) / 2 = 65.
    EXPECT_EQ(65, two.first.left);
    EXPECT_EQ(165, two.first.right);
    EXPECT_EQ(185, two.second.left);
    EXPECT_EQ(285, two.second.right);
    EXPECT_EQ(165, two.second.bottom);
}
}  // namespace
