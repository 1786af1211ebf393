#include <gtest/gtest.h>
#include "controls/MyOsCatListbox.h"
#include "controls/OsListGeometry.h"

namespace {
TEST(OsListGeometryTest, CategoryListsTheImagesThatHaveAllItsBits)
{
    struct Case {
        BYTE image, category;
        bool listed;
    } const cases[] = {
        {0xA0, 0xA0, true},    // Windows 7 64-bit under its own category
        {0xE0, 0xA0, true},    // an image of two categories under either
        {0xE0, 0xC0, true},
        {0xC0, 0xA0, false},   // Windows 10 under Windows 7
        {0x20, 0xA0, false},   // the kind bit without bit 7
        {0x80, 0x80, true},    // a category of no known kind lists every offered image
        {0xFF, 0x80, true},
        {0x00, 0x80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.listed, ImageBelongsToCategory(c.image, c.category)) << std::hex << int(c.image) << " under "
                                                                           << int(c.category);
    EXPECT_TRUE(IsOfferedImage(0x80));
    EXPECT_TRUE(IsOfferedImage(0xA0));
    EXPECT_FALSE(IsOfferedImage(0x7F));
}

TEST(OsListGeometryTest, ScrollLimitIsTheRangeLessThePage)
{
    struct Case {
        int content, client, limit;
    } const cases[] = {
        {0, 350, 0},      {300, 350, 0},     // content that fits does not scroll
        {350, 350, 1},                       // the range 0 .. content holds one pixel more
        {490, 350, 141},  {1000, 300, 701},
        {46500, 350, 46151},                 // 500 images: beyond what a WM_VSCROLL word holds
        {500, 0, 500},                       // no page: the whole range
    };
    for (const Case& c : cases) {
        const UINT page = OsListEffectivePage(c.content, c.client);
        EXPECT_EQ(c.limit, OsListScrollLimit(c.content, page)) << c.content << " in " << c.client;
    }
    EXPECT_EQ(301u, OsListEffectivePage(300, 350)) << "the bar keeps a page no larger than the range";
    EXPECT_EQ(350u, OsListEffectivePage(1000, 350));
}

TEST(OsListGeometryTest, ScrollBarStepsByFiftyWithinTheLimits)
{
    struct Case {
        int code, position, limit, track, expected;
    } const cases[] = {
        {SB_LINEUP, 30, 500, 0, 0},       {SB_LINEUP, 120, 500, 0, 70},    {SB_LINEUP, 0, 500, 0, 0},
        {SB_PAGEUP, 49, 500, 0, 0},       {SB_PAGEUP, 51, 500, 0, 1},
        {SB_LINEDOWN, 0, 500, 0, 50},     {SB_LINEDOWN, 480, 500, 0, 500}, {SB_LINEDOWN, 500, 500, 0, 500},
        {SB_PAGEDOWN, 460, 500, 0, 500},  {SB_LINEDOWN, 0, 0, 0, 0},
        {SB_THUMBTRACK, 10, 500, 333, 333}, {SB_THUMBPOSITION, 10, 500, 40000, 40000},
        {SB_TOP, 200, 500, 0, 200},       {SB_ENDSCROLL, 200, 500, 0, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OsListScrolledPosition(c.code, c.position, c.limit, c.track))
            << "code " << c.code << " at " << c.position;
}

TEST(OsListGeometryTest, WheelStepsByFortyAndStaysInside)
{
    struct Case {
        int position, limit, delta, expected;
    } const cases[] = {
        {0, 500, 120, 0},      // up at the top stays
        {30, 500, 120, 0},     {100, 500, 120, 60},
        {100, 500, 0, 60},     // a zero delta counts as away from the user
        {100, 500, -120, 140}, {480, 500, -120, 500}, {500, 500, -120, 500},
        {0, 0, -120, 0},       // content that fits: nothing moves
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OsListWheelPosition(c.position, c.limit, c.delta))
            << c.position << " by " << c.delta;
}

TEST(OsListGeometryTest, RowsLieUnderOneAnotherFromTheScrollPosition)
{
    OSCATLIST_ITEM header, image1, image2;
    header.nHeight = OSCATLIST_HEADER_HEIGHT;
    image1.nHeight = image2.nHeight = OSCATLIST_IMAGE_HEIGHT;
    CList<OSCATLIST_ITEM*, OSCATLIST_ITEM*> rows;
    int index = 0;
    for (OSCATLIST_ITEM* row : {&header, &image1, &image2}) {
        row->nVisibleIndex = index++;
        rows.AddTail(row);
    }
    PlaceOsListRows(rows, 0, 613, 100);
    const RECT expected[] = {{0, -100, 613, -30}, {0, -30, 613, 63}, {0, 63, 613, 156}};
    const OSCATLIST_ITEM* placed[] = {&header, &image1, &image2};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(::EqualRect(&expected[i], &placed[i]->rcItem)) << "row " << i;

    struct Hit {
        POINT point;
        int row;
    } const hits[] = {
        {{10, 0}, 1},     // the header is scrolled out above
        {{10, -31}, 0},   // a point above the client area still hits the row placed there
        {{10, -30}, 1},   // a row's top pixel line is its own
        {{10, 62}, 1},
        {{10, 63}, 2},
        {{612, 100}, 2},
        {{613, 100}, -1}, // right of the rows
        {{10, 156}, -1},  // the empty area below the last row
    };
    for (const Hit& hit : hits)
        EXPECT_EQ(hit.row, OsListRowAt(rows, hit.point)) << hit.point.x << "," << hit.point.y;
    rows.RemoveAll();
}

TEST(OsListGeometryTest, TextBlocksCentreInTheirBox)
{
    EXPECT_EQ(48, CentredTextTop(40, 30, 14));
    EXPECT_EQ(40, CentredTextTop(40, 30, 30));
    EXPECT_EQ(40, CentredTextTop(40, 30, 45)) << "a block taller than its box starts at the top";
}
}  // namespace
