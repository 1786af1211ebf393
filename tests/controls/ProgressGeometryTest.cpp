/*
 * Checks the progress bar's pure arithmetic with tables: CalcProgressPercent turns a range and
 * position into a whole percentage, and CalcProgressGeometry lays out the track, empty and filled
 * parts for a horizontal 211 by 20 bar and a vertical 20 by 111 one. ExpectPart compares all four
 * fields of a part and labels any failure with the part's name.
 */
#include <gtest/gtest.h>
#include "controls/ProgressGeometry.h"

namespace {
TEST(ProgressGeometryTest, PercentOfTheRange)
{
    struct Case {
        int minimum, maximum, position, percent;
    } const cases[] = {
        {0, 100, 0, 0},      {0, 100, 50, 50},    {0, 100, 100, 100}, {0, 100, 33, 33},
        {0, 3, 1, 33},       {0, 3, 3, 100},      {-50, 50, 0, 50},   {-50, 50, -50, 0},
        // A positive minimum starts at 0 %, an empty range stays at 0 %, outside values are held.
        {20, 120, 20, 0},    {20, 120, 70, 50},   {5, 5, 5, 0},       {10, 0, 5, 0},
        {0, 100, 150, 100},  {0, 100, -10, 0},    {0, 7, 7, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, CalcProgressPercent(c.minimum, c.maximum, c.position))
            << c.minimum << ".." << c.maximum << " at " << c.position;
}

void ExpectPart(const ProgressPart& expected, const ProgressPart& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.width, actual.width) << what;
    EXPECT_EQ(expected.height, actual.height) << what;
}

TEST(ProgressGeometryTest, HorizontalPartsGrowFromTheLeft)
{
    struct Case {
        int percent;
        ProgressPart empty, filled;
    } const cases[] = {
        {0, {0, 0, 200, 19}, {0, 0, 0, 19}},
        {50, {100, 0, 100, 19}, {0, 0, 100, 19}},
        {33, {66, 0, 134, 19}, {0, 0, 66, 19}},
        {100, {200, 0, 0, 19}, {0, 0, 200, 19}},
    };
    for (const Case& c : cases) {
        const ProgressGeometry geometry = CalcProgressGeometry(211, 20, false, c.percent);
        ExpectPart({0, 0, 200, 19}, geometry.track, "track");
        ExpectPart(c.empty, geometry.empty, "empty");
        ExpectPart(c.filled, geometry.filled, "filled");
    }
}

TEST(ProgressGeometryTest, VerticalPartsGrowFromTheBottom)
{
    const ProgressGeometry half = CalcProgressGeometry(20, 111, true, 50);
    // A vertical track starts at y = 10 and is 100 high, so each percent is 1 pixel; at 50 % the
    // fill takes the lower 50, from y = 60 down to the bottom at 110.
    ExpectPart({0, 10, 19, 100}, half.track, "track");
    ExpectPart({0, 10, 19, 50}, half.empty, "empty");
    ExpectPart({0, 60, 19, 50}, half.filled, "filled");
    const ProgressGeometry none = CalcProgressGeometry(20, 111, true, 0);
    ExpectPart({0, 10, 19, 100}, none.empty, "empty at 0");
    // At 0 % the fill is an empty part at the bottom edge, y = 110.
    ExpectPart({0, 110, 19, 0}, none.filled, "filled at 0");
}
}  // namespace
