// The OS lists as real windows driven by messages: what a header click opens, where it
// scrolls, what stays selected, the scroll limits, and what each row draws where.
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <vector>
#include "controls/MyOsCatListbox.h"
#include "controls/MyUsbOsListbox.h"
#include "controls/OsListGeometry.h"
#include "controls/OsListWindow.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/MouseInput.h"
#include "tests/controls/OsListCatalog.h"
#include "tests/controls/OsListSkins.h"

namespace {
using Ids = std::deque<int>;
constexpr int kListId = 500;
constexpr RECT kListRect = {10, 10, 640, 310};   // a client area 300 pixels high

// These tests drive the lists by messages alone: the real pointer stays off their windows,
// where it would light a row of its own.
void KeepPointerAway()
{
    mouse::MoveTo(1200, 1000);
}

// Each test gets a new list in a new host, filled from the sample catalogue with every header
// collapsed. Every read or change of the list goes through host->Run, so it happens on the list's
// thread.
class OsListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        oslistskins::Install();
        KeepPointerAway();
    }

    HWND ListWindow() const { return list->m_hWnd; }
    template <typename Work>
    void OnUiThread(Work work)
    {
        // The helpers read their captured locals right after this returns, so they rely on Run
        // finishing the work before it comes back.
        host->Run(work);
    }
    int Position()
    {
        int position = 0;
        OnUiThread([&] { position = ::GetScrollPos(ListWindow(), SB_VERT); });
        return position;
    }
    int Limit()
    {
        int limit = 0;
        OnUiThread([&] {
            SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE};
            ::GetScrollInfo(ListWindow(), SB_VERT, &info);
            // The list keeps its content height in nMax. With 350 pixels of content and a page of
            // 300, the limit is 350 + 1 - 300 = 51.
            limit = OsListScrollLimit(info.nMax, info.nPage);
        });
        return limit;
    }
    void SetPosition(int position)
    {
        // Moves the bar only; no WM_VSCROLL reaches the list, and the helpers that read rows or
        // pixels repaint before they look.
        OnUiThread([&] { ::SetScrollPos(ListWindow(), SB_VERT, position, TRUE); });
    }
    void Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        OnUiThread([&] { ::SendMessageW(ListWindow(), message, wParam, lParam); });
    }
    // Only the release is sent: the list acts on WM_LBUTTONUP, which is enough to toggle headers
    // and select images.
    void ReleaseAt(POINT point) { Send(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y)); }
    // The row's last painted rectangle, read on the list's thread.
    RECT RowRect(OSCATLIST_ITEM* item)
    {
        RECT rect = {};
        // Rectangles are set when rows are placed for painting, so a repaint first brings them in
        // line with the latest scroll position or rebuild.
        host->Repaint();
        OnUiThread([&] { rect = item->rcItem; });
        return rect;
    }
    void ClickRow(OSCATLIST_ITEM* item)
    {
        const RECT rect = RowRect(item);
        // Twenty pixels in from the left, halfway down the row: for a header at left 0 and top 70,
        // that is (20, 105).
        ReleaseAt({rect.left + 20, (rect.top + rect.bottom) / 2});
    }
    OSCATLIST_ITEM* VisibleRow(int visibleIndex)
    {
        OSCATLIST_ITEM* item = nullptr;
        // m_mapVisible maps visible indices to rows; Lookup leaves item null when no row has that
        // index.
        OnUiThread([&] { list->m_mapVisible.Lookup(visibleIndex, item); });
        return item;
    }
    Ids Visible()
    {
        Ids ids;
        OnUiThread([&] { ids = VisibleIds(*list); });
        return ids;
    }
    void Fill(int selectedId = 0)
    {
        OnUiThread([&] { FillCategoryList(*list, catalog, selectedId); });
    }
    COLORREF Pixel(int x, int y)
    {
        // The pixel comes from the window's screen image, so the window is repainted first.
        host->Repaint();
        return WindowPixel(ListWindow(), x, y);
    }

    void SetUp() override
    {
        list = new CMyOsCatListbox;
        host = new GuiHost([this](CDialogEx& dialog) { list->Create(kListRect, &dialog, kListId); }, 660, 330);
        catalog = SampleOsCatalog();
        Fill();
    }
    void TearDown() override
    {
        delete host;   // the list's window goes with its host
        delete list;
    }

    OsListCatalog catalog;
    CMyOsCatListbox* list = nullptr;
    GuiHost* host = nullptr;
};

TEST_F(OsListTest, FilledListShowsItsCollapsedHeaders)
{
    EXPECT_EQ((Ids{255, 256, 257, 258, 259}), Visible());
    int contentHeight = 0, headers = 0;
    OnUiThread([&] {
        contentHeight = list->m_nContentHeight;
        headers = list->m_nHeaderCount;
    });
    // Five headers of 70 pixels make 350; with the 300-pixel page, the limit is 350 + 1 - 300 =
    // 51.
    EXPECT_EQ(5 * OSCATLIST_HEADER_HEIGHT, contentHeight);
    EXPECT_EQ(5, headers);
    EXPECT_EQ(51, Limit()) << "350 pixels of headers in a 300-pixel window";
}

TEST_F(OsListTest, OpenHeaderListsTheImagesThatHaveAllItsBits)
{
    // Each case opens one header and lists the rows that follow it: image 2 shows under category 0
    // and again under category 1.
    struct Case {
        int category;
        Ids visible;
    } const cases[] = {
        {0, {255, 0, 1, 2, 256, 257, 258, 259}},   // Windows 10 64-bit, with the image of two categories
        {1, {255, 256, 2, 3, 257, 258, 259}},      // Windows 7 64-bit, the same image again
        {3, {255, 256, 257, 258, 5, 259}},
    };
    for (const Case& c : cases) {
        // Refilling collapses every header, so each case starts from the closed list and opens its
        // header alone.
        Fill();
        OnUiThread([&] {
            HeaderItem(*list, c.category)->bCollapsed = 0;
            list->Rebuild();
        });
        EXPECT_EQ(c.visible, Visible()) << "category " << c.category;
    }
}

TEST_F(OsListTest, CategoryOfNoKnownKindListsEveryOfferedImage)
{
    catalog.AddCategory(L"mwin2000", 0, L"其他系统", L"");
    catalog.images[4].kindMask = 0x10;   // not offered: bit 7 missing
    Fill();
    OnUiThread([&] {
        HeaderItem(*list, 5)->bCollapsed = 0;
        list->Rebuild();
    });
    // The new header, id 260, comes last and lists every image but 4, the one without bit 7.
    EXPECT_EQ((Ids{255, 256, 257, 258, 259, 260, 0, 1, 2, 3, 5, 6}), Visible());
}

TEST_F(OsListTest, ListWithoutHeadersShowsTheOfferedImagesAlone)
{
    catalog.categories.clear();
    // 0x40 lacks bit 7, so image 1 is not offered and, with no headers, is left out entirely.
    catalog.images[1].kindMask = 0x40;
    Fill();
    EXPECT_EQ((Ids{0, 2, 3, 4, 5, 6}), Visible());
    // A row that is not shown keeps -1 as its visible index.
    OnUiThread([&] { EXPECT_EQ(-1, list->m_arrAllItems[1]->nVisibleIndex); });
}

TEST_F(OsListTest, ClickingAHeaderOpensItAtTheTopAndAgainClosesIt)
{
    OSCATLIST_ITEM* win764 = HeaderItem(*list, 1);
    // Header 1 sits at y = 70; opening it scrolls it to the top, position 70.
    ClickRow(win764);
    EXPECT_EQ((Ids{255, 256, 2, 3, 257, 258, 259}), Visible());
    EXPECT_EQ(OSCATLIST_HEADER_HEIGHT, Position()) << "the opened header comes to the top";
    EXPECT_EQ(0, RowRect(win764).top);

    // Closing aims at 70 again, but the content is back to 350 pixels and the limit back to 51.
    ClickRow(win764);
    EXPECT_EQ((Ids{255, 256, 257, 258, 259}), Visible());
    EXPECT_EQ(51, Position()) << "closing scrolls to the header too, as far as the limit allows";
}

TEST_F(OsListTest, OpenedHeaderScrollsOnlyAsFarAsTheLimit)
{
    ClickRow(HeaderItem(*list, 3));   // top 210; 5 headers and one image make 443 pixels
    EXPECT_EQ((Ids{255, 256, 257, 258, 5, 259}), Visible());
    // 443 + 1 - 300 = 144, so the target of 210 is clamped to 144.
    EXPECT_EQ(144, Limit());
    EXPECT_EQ(144, Position());
}

TEST_F(OsListTest, RebuildStartsFromTheTopUnlessAHeaderWasToggled)
{
    SetPosition(30);
    ClickRow(HeaderItem(*list, 0));   // its top is 0: no scroll target, the rebuild alone
    EXPECT_EQ(0, Position()) << "the first header comes to the top too";
    ClickRow(HeaderItem(*list, 0));
    ClickRow(HeaderItem(*list, 1));
    ASSERT_EQ(OSCATLIST_HEADER_HEIGHT, Position());
    // Fill collapses every header, so the content shrinks to 350 pixels while header 1 at 70 is
    // still the target; the limit clamps it to 51.
    Fill();
    EXPECT_EQ(51, Position()) << "a refill keeps the last toggled header as its target";
}

TEST_F(OsListTest, BarredHeaderShowsItsPictureAndNeverOpens)
{
    OSCATLIST_ITEM* xp = HeaderItem(*list, 4);
    // At the limit of 51, header 4 spans y = 229 to 298, wholly inside the window.
    SetPosition(Limit());
    const RECT rect = RowRect(xp);
    // An odd number of releases, which would leave an openable header open.
    ReleaseAt({rect.left + 20, rect.top + 20});
    ReleaseAt({rect.left + 20, rect.top + 20});
    ReleaseAt({rect.left + 20, rect.top + 20});
    EXPECT_EQ((Ids{255, 256, 257, 258, 259}), Visible());
    OnUiThread([&] { EXPECT_EQ(1, xp->bCollapsed); });
    // At the spot where header 3 shows the collapsed picture, the barred header shows the barred
    // one.
    EXPECT_TRUE(SameColor(oslistskins::kBarred, Pixel(rect.right - 70, rect.top + 30)));
    const RECT win7 = RowRect(HeaderItem(*list, 3));
    EXPECT_TRUE(SameColor(oslistskins::kCollapsed, Pixel(win7.right - 70, win7.top + 30)));
}

TEST_F(OsListTest, HeaderDrawsItsIconBadgeAndOpenState)
{
    const RECT win764 = RowRect(HeaderItem(*list, 1));
    // The icon sits 52 pixels in and 32 down; header 1 draws the Windows 7 icon and no recommended
    // badge in its top-left corner.
    EXPECT_TRUE(SameColor(oslistskins::kWin7, Pixel(win764.left + 52, win764.top + 32)));
    EXPECT_FALSE(SameColor(oslistskins::kSuggest, Pixel(win764.left + 5, win764.top + 5))) << "no badge";
    OSCATLIST_ITEM* win10 = HeaderItem(*list, 0);
    // Clicking header 0 opens it, so the spot that showed the collapsed picture now shows the
    // expanded one.
    ClickRow(win10);
    const RECT header = RowRect(win10);
    EXPECT_TRUE(SameColor(oslistskins::kSuggest, Pixel(header.left + 5, header.top + 5))) << "recommended badge";
    EXPECT_TRUE(SameColor(oslistskins::kWin10, Pixel(header.left + 52, header.top + 32))) << "icon";
    EXPECT_TRUE(SameColor(oslistskins::kExpanded, Pixel(header.right - 70, header.top + 30))) << "open";
}

// The second line of an image row as the list draws it: rows of 600 pixels on white.
std::vector<COLORREF> SecondLinePixels(CMyOsCatListbox& list, const wchar_t* sizeText, int fromX, int toX)
{
    // The row's data lives in this stack frame and pData points to it, so both must outlive the
    // DrawItem call below.
    COnlinefileinfo image;
    image.title = L"Windows 10 专业版 64位";
    image.sizeText = sizeText;
    image.date = L"2021-10-01";
    OSCATLIST_ITEM item;
    item.nKind = OSCATLIST_KIND_IMAGE;
    item.nHeight = OSCATLIST_IMAGE_HEIGHT;
    item.pData = &image;
    const RECT row = {0, 0, 600, OSCATLIST_IMAGE_HEIGHT};
    // The row is drawn into a memory bitmap rather than the window, so nothing else the list
    // paints can reach the sampled pixels.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, row.right, row.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &row, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    {
        CDC dc;
        // Attach wraps the memory DC for DrawItem. Detach before the CDC goes out of scope keeps
        // the CDC from deleting a DC that is released by hand below.
        dc.Attach(memory);
        list.DrawItem(&dc, row, &item, FALSE);
        dc.Detach();
    }
    std::vector<COLORREF> pixels;
    // Rows 33 to 51 cover the line with the size and the date.
    for (int y = 33; y < 52; ++y)
        for (int x = fromX; x < toX; ++x)
            pixels.push_back(::GetPixel(memory, x, y));
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_F(OsListTest, AnAbsurdSizeTextLeavesTheDateInItsColumn)
{
    // From the first tab stop on, a row with an absurd size shows what one with a short size
    // shows: the blanks and the date.
    OnUiThread([&] {
        CDC dc;
        dc.Attach(::GetDC(ListWindow()));
        // 30 is the left edge of an image row's texts; FirstTabStop measures the first stop with
        // the list's second-line font, on the list's own DC.
        const int tabStop = 30 + oslist::FirstTabStop(&dc, list->m_fontSecondLine);
        ::ReleaseDC(ListWindow(), dc.Detach());
        const auto usual = SecondLinePixels(*list, L"48KB", tabStop, 390);
        // A size text of over 220 characters, which on its own would run far past the tab stop.
        const auto absurd = SecondLinePixels(*list, (L"99999999999999999999 TB" + std::wstring(200, L'9')).c_str(),
                                             tabStop, 390);
        EXPECT_TRUE(usual == absurd);
        // All-white pixels would make the equality hold with no date drawn at all, so this check
        // rules that out.
        EXPECT_NE(std::count(usual.begin(), usual.end(), RGB(255, 255, 255)), static_cast<long>(usual.size()))
            << "no date drawn";
    });
}

TEST_F(OsListTest, SelectionSurvivesCollapsingItsHeader)
{
    OSCATLIST_ITEM* win764 = HeaderItem(*list, 1);
    // Header 1 opens to 255, 256, 2, 3, ..., so visible row 3 is image 3.
    ClickRow(win764);
    ClickRow(VisibleRow(3));   // Windows 7 Ultimate 64-bit, id 3
    OnUiThread([&] { EXPECT_EQ(3, list->m_nSelectedId); });
    // Closing and reopening the header rebuilds the rows; the selected id stays.
    ClickRow(win764);
    ClickRow(win764);
    OnUiThread([&] { EXPECT_EQ(3, list->m_nSelectedId); });
    const RECT row = RowRect(VisibleRow(3));
    // Selection shows as the 197, 227, 255 background at the left and as the chosen picture 150
    // pixels from the right.
    EXPECT_TRUE(SameColor(RGB(197, 227, 255), Pixel(row.left + 5, row.top + 50), 4)) << "selected background";
    EXPECT_TRUE(SameColor(oslistskins::kChosen, Pixel(row.right - 150, row.top + 25))) << "chosen picture";
    const RECT other = RowRect(VisibleRow(2));
    EXPECT_TRUE(SameColor(RGB(255, 255, 255), Pixel(other.left + 5, other.top + 50), 4));
}

TEST_F(OsListTest, ClickOutsideEveryRowChangesNothing)
{
    catalog.categories.resize(2);
    Fill(1);
    // Two headers fill y = 0 to 139; y = 250 hits no row, so the release neither toggles nor
    // selects.
    ReleaseAt({20, 250});   // below two headers
    OnUiThread([&] { EXPECT_EQ(1, list->m_nSelectedId); });
    EXPECT_EQ((Ids{255, 256}), Visible());
}

TEST_F(OsListTest, ImageUnderTwoOpenCategoriesIsHoveredInEachPlaceAlone)
{
    OnUiThread([&] {
        HeaderItem(*list, 0)->bCollapsed = 0;
        HeaderItem(*list, 1)->bCollapsed = 0;
        list->Rebuild();
        list->m_bTracking = TRUE;   // the pointer is elsewhere: no leave tracking
    });
    // Image 2 is listed under both open headers, at visible indices 3 and 5.
    EXPECT_EQ((Ids{255, 0, 1, 2, 256, 2, 3, 257, 258, 259}), Visible());
    SetPosition(200);
    const RECT first = RowRect(VisibleRow(3));
    const RECT second = RowRect(VisibleRow(5));
    EXPECT_NE(first.top, second.top);
    // Hover is kept as a visible index, so only the copy at index 3 lights up while the copy at 5
    // stays white.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(40, first.top + 10));
    OnUiThread([&] { EXPECT_EQ(3, list->m_nHoverIndex); });
    EXPECT_TRUE(SameColor(RGB(210, 227, 255), Pixel(10, first.top + 50), 4));
    EXPECT_TRUE(SameColor(RGB(255, 255, 255), Pixel(10, second.top + 50), 4));
    ClickRow(VisibleRow(3));
    OnUiThread([&] { EXPECT_EQ(2, list->m_nSelectedId); });
}

TEST_F(OsListTest, HoverRowShowsThePickPictureInAPartialPaint)
{
    ClickRow(HeaderItem(*list, 0));
    const RECT row = RowRect(VisibleRow(2));   // lower in the window: its clip box does not start at 0
    ASSERT_GT(row.top, 100);
    OnUiThread([&] { list->m_bTracking = TRUE; });   // the pointer is elsewhere: no leave tracking
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(40, row.top + 10));
    // Settle rather than Repaint, so that only what the list invalidated itself gets painted,
    // which is the partial paint under test.
    host->Settle();
    EXPECT_TRUE(SameColor(oslistskins::kHoverPick, WindowPixel(ListWindow(), row.right - 150, row.top + 25)));
    EXPECT_TRUE(SameColor(RGB(210, 227, 255), WindowPixel(ListWindow(), row.left + 5, row.top + 50), 4));
    // The leave message clears the hover, and the row's background returns to white.
    Send(WM_MOUSELEAVE, 0, 0);
    host->Settle();
    EXPECT_TRUE(SameColor(RGB(255, 255, 255), WindowPixel(ListWindow(), row.left + 5, row.top + 50), 4));
}

TEST_F(OsListTest, ScrollBarAndWheelStayWithinTheContent)
{
    ClickRow(HeaderItem(*list, 0));   // 5 headers and 3 images: 629 pixels, limit 330
    SetPosition(0);
    const int limit = Limit();
    ASSERT_EQ(330, limit);
    // Each step sets a starting position and sends one message. Lines and pages move 50 pixels and
    // a wheel notch 40, with every result clamped to 0 and 330, so a page down from 300 stops at
    // 330.
    struct Step {
        UINT message;
        WPARAM wParam;
        int from, to;
    } const steps[] = {
        {WM_VSCROLL, SB_LINEUP, 30, 0},
        {WM_VSCROLL, SB_LINEDOWN, 0, 50},
        {WM_VSCROLL, SB_PAGEDOWN, 300, 330},
        {WM_VSCROLL, SB_LINEDOWN, 330, 330},
        {WM_VSCROLL, SB_PAGEUP, 120, 70},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 30, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0, 40},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 310, 330},
    };
    for (const Step& step : steps) {
        SetPosition(step.from);
        Send(step.message, step.wParam, 0);
        EXPECT_EQ(step.to, Position()) << "message " << step.message << " from " << step.from;
    }
}

TEST_F(OsListTest, ContentShorterThanTheWindowDoesNotScroll)
{
    catalog.categories.resize(3);
    // Three headers make 210 pixels, less than the 300-pixel window, so the limit is 0 and neither
    // the wheel nor the bar moves anything.
    Fill();
    EXPECT_EQ(0, Limit());
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(0, Position());
}

TEST_F(OsListTest, EmptiedListKeepsNoScrollRange)
{
    ClickRow(HeaderItem(*list, 0));
    ASSERT_GT(Limit(), 0);
    OnUiThread([&] {
        list->RemoveAllItems();
        list->Rebuild();
    });
    EXPECT_EQ(0, Limit());
    EXPECT_EQ(0, Position());
    EXPECT_EQ(Ids{}, Visible());
}

TEST_F(OsListTest, ResizingRenumbersAndResetsThePage)
{
    ClickRow(HeaderItem(*list, 0));
    // The list shrinks to a 200-pixel client area; 629 + 1 - 200 gives the new limit of 430.
    OnUiThread([&] { ::MoveWindow(ListWindow(), 10, 10, 630, 200, TRUE); });
    EXPECT_EQ(430, Limit()) << "629 pixels in a 200-pixel window";
    OnUiThread([&] {
        EXPECT_EQ(200, list->m_nClientHeight);
        // The visible count covers five headers and three images.
        EXPECT_EQ(8, list->m_nVisibleCount);
        EXPECT_EQ(629, list->m_nContentHeight);
    });
}

TEST_F(OsListTest, FiveHundredImagesScrollToTheirLastRow)
{
    // 500 images; opening the five headers shows 505 rows.
    OsListCatalog large = LargeOsCatalog(500);
    OnUiThread([&] {
        FillCategoryList(*list, large);
        for (int i = 0; i < 5; ++i)
            HeaderItem(*list, i)->bCollapsed = 0;
        list->Rebuild();
    });
    const int content = 5 * OSCATLIST_HEADER_HEIGHT + 500 * OSCATLIST_IMAGE_HEIGHT;
    // The content is 350 + 500 × 93 = 46850 pixels, beyond the 16-bit position a WM_VSCROLL
    // carries; the limit is 46850 + 1 - 300 = 46551.
    EXPECT_EQ(content - 299, Limit());
    SetPosition(Limit() - 10);
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(content - 299, Position());
    // Visible indices run from 0 to 504 over the 505 rows, so 504 is the last.
    OSCATLIST_ITEM* last = VisibleRow(504);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(300 - OSCATLIST_IMAGE_HEIGHT - 1, RowRect(last).top) << "the last row ends inside the window";
    // The click lands mid-row near the bottom of the window and selects the last image, id 499.
    ClickRow(last);
    OnUiThread([&] { EXPECT_EQ(499, list->m_nSelectedId); });
}

// The USB list is left empty at SetUp; each test fills it itself, into a client area 330 pixels
// high.
class UsbOsListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        oslistskins::Install();
        KeepPointerAway();
    }

    void SetUp() override
    {
        list = new CMyUsbOsListbox;
        host = new GuiHost([this](CDialogEx& dialog) { list->Create({20, 35, 477, 365}, &dialog, 10618); }, 500, 400);
        catalog = SampleOsCatalog();
    }
    void TearDown() override
    {
        delete host;
        delete list;
    }
    USBOSLIST_ITEM* VisibleRow(int visibleIndex)
    {
        USBOSLIST_ITEM* item = nullptr;
        host->Run([&] { list->m_mapVisible.Lookup(visibleIndex, item); });
        return item;
    }
    RECT RowRect(USBOSLIST_ITEM* item)
    {
        RECT rect = {};
        host->Repaint();
        host->Run([&] { rect = item->rcItem; });
        return rect;
    }

    OsListCatalog catalog;
    CMyUsbOsListbox* list = nullptr;
    GuiHost* host = nullptr;
};

TEST_F(UsbOsListTest, ListsEveryOfferedImageAndSelectsByClick)
{
    catalog.images[5].kindMask = 0x08;   // not offered
    host->Run([&] { FillUsbList(*list, catalog, 0); });
    Ids ids;
    host->Run([&] { ids = VisibleIds(*list); });
    EXPECT_EQ((Ids{0, 1, 2, 3, 6}), ids) << "image 4 is not for sticks, image 5 not offered";

    const RECT row = RowRect(VisibleRow(3));
    host->Run([&] { ::SendMessageW(list->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(100, row.top + 30)); });
    host->Run([&] { EXPECT_EQ(3, list->m_nSelectedId); });
    host->Repaint();
    // The selected row shows the selected picture 34 pixels in and the light-blue background; the
    // first row shows the unselected picture.
    EXPECT_TRUE(SameColor(oslistskins::kUsbSelected, WindowPixel(list->m_hWnd, row.left + 34, row.top + 33)));
    EXPECT_TRUE(SameColor(RGB(197, 227, 255), WindowPixel(list->m_hWnd, row.left + 5, row.top + 10), 4));
    const RECT first = RowRect(VisibleRow(0));
    EXPECT_TRUE(SameColor(oslistskins::kUsbUnselected, WindowPixel(list->m_hWnd, first.left + 34, first.top + 33)));
}

TEST_F(UsbOsListTest, RowsAreSixtySixPixelsAndScrollWithinTheContent)
{
    host->Run([&] { FillUsbList(*list, catalog, 0); });
    int content = 0;
    host->Run([&] { content = list->m_nContentHeight; });
    // Six rows of 66 pixels make 396, and 396 + 1 - 330 = 67.
    EXPECT_EQ(6 * USBOSLIST_ITEM_HEIGHT, content);
    SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE};
    host->Run([&] { ::GetScrollInfo(list->m_hWnd, SB_VERT, &info); });
    EXPECT_EQ(67, OsListScrollLimit(info.nMax, info.nPage)) << "396 pixels in a 330-pixel window";
    // Two wheel notches give 40 and then 80, which the limit clamps to 67; the first row then
    // starts 67 pixels above the window.
    host->Run([&] { ::SendMessageW(list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0); });
    host->Run([&] { ::SendMessageW(list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0); });
    int position = 0;
    host->Run([&] { position = ::GetScrollPos(list->m_hWnd, SB_VERT); });
    EXPECT_EQ(67, position);
    EXPECT_EQ(-67, RowRect(VisibleRow(0)).top);
}
}  // namespace
