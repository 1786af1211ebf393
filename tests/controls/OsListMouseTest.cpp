// The category list under real pointer input (xdotool): hover and leave tracking, the wheel
// on the focused list, and a double click on a header.
#include <gtest/gtest.h>
#include <deque>
#include "controls/MyOsCatListbox.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/MouseInput.h"
#include "tests/controls/OsListCatalog.h"
#include "tests/controls/OsListSkins.h"

namespace {
using Ids = std::deque<int>;

// Each test builds a new list in a new host, filled from the sample catalogue, and drives it with
// the real pointer. Real input reaches the window asynchronously, so results are read on the
// list's thread through host->Run and waited for with Eventually.
class OsListMouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { oslistskins::Install(); }

    void SetUp() override
    {
        mouse::MoveTo(900, 900);   // away from everything
        list = new CMyOsCatListbox;
        host = new GuiHost([this](CDialogEx& dialog) { list->Create({10, 10, 640, 310}, &dialog, 500); }, 660, 400);
        catalog = SampleOsCatalog();
    }
    void TearDown() override
    {
        // Deleting the host takes the list's window with it; the CMyOsCatListbox object is deleted
        // only after that.
        delete host;
        delete list;
    }

    void Fill(bool openFirst)
    {
        host->Run([&] {
            FillCategoryList(*list, catalog, 0);
            if (openFirst) {
                HeaderItem(*list, 0)->bCollapsed = 0;
                list->Rebuild();
            }
        });
        host->Repaint();
    }
    // A point of the list's client area, in screen coordinates.
    bool MoveInList(int x, int y)
    {
        POINT point = {x, y};
        ::ClientToScreen(list->m_hWnd, &point);
        // mouse::MoveTo works in screen coordinates, hence the ClientToScreen above.
        return mouse::MoveTo(point.x, point.y);
    }
    int Hover()
    {
        int hover = 0;
        host->Run([&] { hover = list->m_nHoverIndex; });
        return hover;
    }
    int Position()
    {
        int position = 0;
        host->Run([&] { position = ::GetScrollPos(list->m_hWnd, SB_VERT); });
        return position;
    }
    template <typename Condition>
    bool Eventually(Condition condition)
    {
        // Up to 150 rounds of settling and a 10 ms sleep, about 1.5 seconds, before giving up with
        // false. Each round settles first so pending input is handled before the condition is
        // read.
        for (int i = 0; i < 150; ++i) {
            host->Settle();
            if (condition())
                return true;
            ::Sleep(10);
        }
        return false;
    }

    OsListCatalog catalog;
    CMyOsCatListbox* list = nullptr;
    GuiHost* host = nullptr;
};

TEST_F(OsListMouseTest, HoverStaysBelowTheLastRowUntilThePointerLeaves)
{
    catalog.categories.resize(2);   // two headers: 140 pixels, the rest of the list is empty
    Fill(false);
    // Headers are 70 pixels high, so y = 100 falls in the second header (70 to 139), hover index
    // 1.
    ASSERT_TRUE(MoveInList(200, 100));
    EXPECT_TRUE(Eventually([&] { return Hover() == 1; }));
    host->Repaint();
    EXPECT_TRUE(SameColor(RGB(210, 227, 255), WindowPixel(list->m_hWnd, 5, 100), 4));

    ASSERT_TRUE(MoveInList(200, 250));
    host->Settle();
    EXPECT_EQ(1, Hover()) << "the empty area below the rows keeps the last row lit";

    // The list's rectangle ends at y = 310 of the host, so y = 370 takes the pointer off the list
    // while it stays over the host.
    POINT outside = {30, 370};
    ::ClientToScreen(host->Hwnd(), &outside);
    ASSERT_TRUE(mouse::MoveTo(outside.x, outside.y));
    EXPECT_TRUE(Eventually([&] { return Hover() == -1; })) << "leaving the list ends the hover";
    host->Repaint();
    EXPECT_TRUE(SameColor(RGB(255, 255, 255), WindowPixel(list->m_hWnd, 5, 100), 4));
}

TEST_F(OsListMouseTest, WheelScrollsTheFocusedList)
{
    Fill(true);   // 629 pixels in a 300-pixel window
    // With the first header open, image 0 spans y = 70 to 162 under the 70-pixel header, so y =
    // 120 clicks it.
    ASSERT_TRUE(MoveInList(200, 120));
    ASSERT_TRUE(mouse::Click());   // the first image: selects it and takes the focus
    host->Settle();
    host->Run([&] {
        EXPECT_EQ(list->m_hWnd, ::GetFocus());
        EXPECT_EQ(0, list->m_nSelectedId);
    });
    ASSERT_TRUE(mouse::Wheel(-2));
    // Two notches down at forty pixels each reach 80; three up would reach -40 and stop at the
    // top, 0.
    EXPECT_TRUE(Eventually([&] { return Position() == 80; })) << Position();
    ASSERT_TRUE(mouse::Wheel(3));
    EXPECT_TRUE(Eventually([&] { return Position() == 0; })) << Position();
}

TEST_F(OsListMouseTest, DoubleClickOnAHeaderOpensAndClosesIt)
{
    Fill(false);
    // y = 35 is inside the first collapsed header; the release of a single click opens it.
    ASSERT_TRUE(MoveInList(200, 35));
    ASSERT_TRUE(mouse::Click());
    Ids ids;
    host->Run([&] { ids = VisibleIds(*list); });
    EXPECT_EQ((Ids{255, 0, 1, 2, 256, 257, 258, 259}), ids) << "one click opens";
    // The double click's two releases close and then reopen the header, so the rows match those
    // after the single click.
    ASSERT_TRUE(mouse::DoubleClick());
    host->Settle();
    host->Run([&] { ids = VisibleIds(*list); });
    EXPECT_EQ((Ids{255, 0, 1, 2, 256, 257, 258, 259}), ids) << "each release of a double click counts";
}
}  // namespace
