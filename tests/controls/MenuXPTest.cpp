// The flat popup menu: its entries' sizes, and their drawing read back pixel by pixel from a
// memory DC, then the test-boot menu as the page shows it, tracked for real and kept as
// usb_boot_test_menu.png.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>
#include "classlib/CDialogEx.h"
#include "controls/MenuXP.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/MenuWindow.h"
#include "tests/controls/WindowPicture.h"

namespace {

const COLORREF kIconRed = RGB(220, 0, 0);
// The test display's menus are white like the light edges and the shadow of a grayed text; on a
// tinted background those show.
const COLORREF kTintedMenu = RGB(200, 215, 235);

// A 16 by 16 icon: a red square from (4, 4) to (11, 11), transparent around it.
HICON MakeSquareIcon()
{
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateCompatibleBitmap(screen, 16, 16);
    HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, color);
    const RECT all = {0, 0, 16, 16};
    const RECT square = {4, 4, 12, 12};
    HBRUSH red = ::CreateSolidBrush(kIconRed);
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::FillRect(dc, &square, red);
    ::SelectObject(dc, mask);
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::FillRect(dc, &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::SelectObject(dc, old);
    ::DeleteObject(red);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    ICONINFO info = {TRUE, 0, 0, mask, color};
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(color);
    ::DeleteObject(mask);
    return icon;
}

// A 32-bit canvas painted magenta, so that every pixel the menu leaves alone shows.
class Canvas {
public:
    Canvas(int width, int height)
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_old = ::SelectObject(m_dc, m_bitmap);
        const RECT all = {0, 0, width, height};
        HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));
        ::FillRect(m_dc, &all, magenta);
        ::DeleteObject(magenta);
    }
    ~Canvas()
    {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    HDC Dc() const { return m_dc; }
    COLORREF Pixel(int x, int y) const { return ::GetPixel(m_dc, x, y); }
    // Columns of the box holding a pixel of this colour: first and last, or -1 when none does.
    std::pair<int, int> InkedColumns(const RECT& box, COLORREF ink) const
    {
        int first = -1, last = -1;
        for (int x = box.left; x < box.right; ++x) {
            for (int y = box.top; y < box.bottom; ++y) {
                if (Pixel(x, y) == ink) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }
    bool Holds(const RECT& box, COLORREF color) const { return InkedColumns(box, color).first >= 0; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

// Draws one entry into the canvas as the system asks the menu to.
void Draw(CMenuXP& menu, Canvas& canvas, CMenuXPItem& record, const RECT& rect, UINT state)
{
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_MENU;
    item.itemID = record.m_nId;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = reinterpret_cast<HWND>(menu.m_hMenu);
    item.hDC = canvas.Dc();
    item.rcItem = rect;
    item.itemData = reinterpret_cast<ULONG_PTR>(&record);
    menu.DrawItem(&item);
}

COLORREF Sys(int index)
{
    return ::GetSysColor(index);
}

SIZE BoldMenuTextSize(const wchar_t* text)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    metrics.lfMenuFont.lfWeight = FW_BOLD;
    HFONT bold = ::CreateFontIndirectW(&metrics.lfMenuFont);
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, bold);
    SIZE size = {};
    ::GetTextExtentPoint32W(screen, text, lstrlenW(text), &size);
    TEXTMETRICW metricsOfText = {};
    ::GetTextMetricsW(screen, &metricsOfText);
    size.cy = metricsOfText.tmHeight;
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(bold);
    return size;
}

TEST(MenuXPTest, MeasuresEntriesByIconColumnAndBoldText)
{
    CMenuXP menu;
    const int systemCheck = ::GetSystemMetrics(SM_CXMENUCHECK) - 1;
    CMenuXPText mbr(10615, L"MBR启动测试");
    CMenuXPText accelerator(7, L"打开\tCtrl+O");
    CMenuXPText noColumn(8, L"MBR启动测试");
    noColumn.m_bNoIconColumn = TRUE;
    CMenuXPSeparator separator;
    const int mbrHeight = (std::max)(24, static_cast<int>(BoldMenuTextSize(L"MBR启动测试").cy));

    struct Case {
        const char* what;
        CMenuXPItem* record;
        int width;
        int height;
    } const cases[] = {
        {"text", &mbr, 2 * 20 + 12 + BoldMenuTextSize(L"MBR启动测试").cx - systemCheck, mbrHeight},
        {"text with a tab", &accelerator, 2 * 20 + 12 + BoldMenuTextSize(L"打开\tCtrl+O").cx - systemCheck,
         (std::max)(24, static_cast<int>(BoldMenuTextSize(L"打开\tCtrl+O").cy))},
        {"no icon column", &noColumn, mbrHeight - systemCheck, mbrHeight},
        {"separator", &separator, -systemCheck, ::GetSystemMetrics(SM_CYMENUCHECK) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MEASUREITEMSTRUCT item = {ODT_MENU, 0, c.record->m_nId, 0, 0, reinterpret_cast<ULONG_PTR>(c.record)};
        menu.MeasureItem(&item);
        EXPECT_EQ(c.width, static_cast<int>(item.itemWidth));
        EXPECT_EQ(c.height, static_cast<int>(item.itemHeight));
    }
    // Item data that is not one of the menu's records is left to others.
    DWORD foreign[8] = {};
    MEASUREITEMSTRUCT item = {ODT_MENU, 0, 9, 0, 0, reinterpret_cast<ULONG_PTR>(foreign)};
    item.itemWidth = 77;
    menu.MeasureItem(&item);
    EXPECT_EQ(77u, item.itemWidth);
}

// Entries are drawn 150 by 20: a 20 by 20 icon cell, the icon 16 by 16 inside it.
const RECT kEntry = {0, 0, 150, 20};
const RECT kTextArea = {22, 0, 130, 20};

TEST(MenuXPTest, PlainAndHighlightedEntries)
{
    CMenuXP menu;
    CMenuXPText mbr(10615, L"MBR启动测试");
    struct Case {
        const char* what;
        UINT state;
        COLORREF background;
        COLORREF text;
    } const cases[] = {
        {"plain", 0, Sys(COLOR_MENU), Sys(COLOR_MENUTEXT)},
        {"highlighted", ODS_SELECTED, Sys(COLOR_HIGHLIGHT), Sys(COLOR_HIGHLIGHTTEXT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(150, 20);
        Draw(menu, canvas, mbr, kEntry, c.state);
        EXPECT_EQ(c.background, canvas.Pixel(1, 1));      // the icon cell, empty
        EXPECT_EQ(c.background, canvas.Pixel(149, 19));
        EXPECT_EQ(c.background, canvas.Pixel(140, 10));   // the margin after the text
        EXPECT_TRUE(canvas.Holds(kTextArea, c.text));
    }
}

TEST(MenuXPTest, GrayedEntryWithIconIsEmbossedWithAShadowedText)
{
    CMenuXP menu;
    menu.m_clrBackground = kTintedMenu;
    CMenuXPText entry(20, L"EFI启动测试");
    entry.m_hIcon = MakeSquareIcon();
    Canvas canvas(150, 20);
    Draw(menu, canvas, entry, kEntry, ODS_GRAYED);

    const int left = 2, top = 2;   // the icon inside its cell
    EXPECT_EQ(Sys(COLOR_3DSHADOW), canvas.Pixel(left + 4, top + 4));
    EXPECT_EQ(Sys(COLOR_3DSHADOW), canvas.Pixel(left + 11, top + 11));
    // The light copy one pixel down and right shows along the lower and right sides only.
    EXPECT_EQ(Sys(COLOR_3DHILIGHT), canvas.Pixel(left + 12, top + 8));
    EXPECT_EQ(Sys(COLOR_3DHILIGHT), canvas.Pixel(left + 8, top + 12));
    EXPECT_EQ(kTintedMenu, canvas.Pixel(left + 3, top + 8));
    EXPECT_EQ(kTintedMenu, canvas.Pixel(left + 1, top + 1));
    EXPECT_FALSE(canvas.Holds({0, 0, 20, 20}, kIconRed));
    // No edge around a grayed entry's cell.
    EXPECT_EQ(kTintedMenu, canvas.Pixel(0, 0));
    EXPECT_EQ(kTintedMenu, canvas.Pixel(19, 19));

    EXPECT_TRUE(canvas.Holds(kTextArea, Sys(COLOR_GRAYTEXT)));
    EXPECT_TRUE(canvas.Holds(kTextArea, Sys(COLOR_HIGHLIGHTTEXT)));
    EXPECT_FALSE(canvas.Holds(kTextArea, Sys(COLOR_MENUTEXT)));
}

TEST(MenuXPTest, IconOfAnEnabledEntryIsDrawnAsItIs)
{
    CMenuXP menu;
    menu.m_clrBackground = kTintedMenu;
    CMenuXPText entry(21, L"EFI启动测试");
    entry.m_hIcon = MakeSquareIcon();
    Canvas canvas(150, 20);
    Draw(menu, canvas, entry, kEntry, 0);
    EXPECT_EQ(kIconRed, canvas.Pixel(2 + 8, 2 + 8));
    EXPECT_EQ(kTintedMenu, canvas.Pixel(2 + 1, 2 + 1));
}

TEST(MenuXPTest, CheckedEntryWithoutIconShowsATickOnASunkenCell)
{
    CMenuXP menu;
    menu.m_clrBackground = kTintedMenu;
    CMenuXPText entry(22, L"支持移动硬盘");
    Canvas canvas(150, 20);
    Draw(menu, canvas, entry, kEntry, ODS_CHECKED);
    // Sunken: dark above and left, light below and right.
    EXPECT_EQ(Sys(COLOR_BTNSHADOW), canvas.Pixel(0, 10));
    EXPECT_EQ(Sys(COLOR_BTNSHADOW), canvas.Pixel(10, 0));
    EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(19, 10));
    EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(10, 19));
    EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(3, 3));   // the cell's light fill
    // The tick in its 8 by 8 box at (6, 6): three strokes down to (8, 11) .. (8, 13), up to (13, 6).
    const int x0 = 6, y0 = 6;
    for (const POINT& p : {POINT{x0, y0 + 3}, POINT{x0 + 2, y0 + 5}, POINT{x0 + 2, y0 + 7}, POINT{x0 + 6, y0 + 1},
                           POINT{x0 + 6, y0 + 3}}) {
        EXPECT_EQ(RGB(0, 0, 0), canvas.Pixel(p.x, p.y)) << p.x << "," << p.y;
    }
    EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(x0 + 6, y0 + 5));
    EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(x0, y0));
    EXPECT_TRUE(canvas.Holds(kTextArea, Sys(COLOR_MENUTEXT)));
}

TEST(MenuXPTest, SeparatorIsAnEtchedLineAcrossTheMiddle)
{
    CMenuXP menu;
    menu.m_clrBackground = kTintedMenu;
    CMenuXPSeparator separator;
    Canvas canvas(150, 8);
    Draw(menu, canvas, separator, {0, 0, 150, 8}, 0);
    for (int x : {0, 75, 149}) {
        EXPECT_EQ(kTintedMenu, canvas.Pixel(x, 3));
        EXPECT_EQ(Sys(COLOR_BTNSHADOW), canvas.Pixel(x, 4));
        EXPECT_EQ(Sys(COLOR_BTNHIGHLIGHT), canvas.Pixel(x, 5));
        EXPECT_EQ(kTintedMenu, canvas.Pixel(x, 6));
    }
}

TEST(MenuXPTest, TextAfterATabIsRightAligned)
{
    CMenuXP menu;
    CMenuXPText withTab(23, L"打开\tCtrl+O");
    CMenuXPText withoutTab(24, L"打开 Ctrl+O");
    Canvas tabbed(150, 20), plain(150, 20);
    Draw(menu, tabbed, withTab, kEntry, 0);
    Draw(menu, plain, withoutTab, kEntry, 0);
    const COLORREF ink = Sys(COLOR_MENUTEXT);
    // The text area ends 20 pixels (the icon column's width) before the entry's right edge.
    const auto right = tabbed.InkedColumns(kEntry, ink);
    EXPECT_GE(right.second, 130 - 8);
    EXPECT_LT(right.second, 130);
    EXPECT_LE(right.first, 22 + 2);
    // Without a tab the whole text stays on the left.
    const auto left = plain.InkedColumns(kEntry, ink);
    EXPECT_LE(left.first, 22 + 2);
    EXPECT_LT(left.second, 110);
    // The label is drawn once, on the left: its columns match the plain entry's "打开".
    const auto labelWithTab = tabbed.InkedColumns({0, 0, 60, 20}, ink);
    const auto labelPlain = plain.InkedColumns({0, 0, 50, 20}, ink);
    EXPECT_EQ(labelPlain.first, labelWithTab.first);
}

TEST(MenuXPTest, RecordsAndSubMenusGoWithTheMenu)
{
    static int deleted = 0;
    struct CountedText : CMenuXPText {
        CountedText(UINT id, LPCWSTR text) : CMenuXPText(id, text) {}
        ~CountedText() override { ++deleted; }
    };
    auto* menu = new CMenuXP;
    ASSERT_TRUE(menu->CreatePopupMenu());
    auto* sub = new CMenuXP;
    ASSERT_TRUE(sub->CreatePopupMenu());
    sub->AppendMenu(MF_OWNERDRAW, 31, new CountedText(31, L"sub"));
    menu->AppendMenu(MF_OWNERDRAW, 30, new CountedText(30, L"one"));
    menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), L"more");
    menu->AppendMenu(MF_OWNERDRAW, 32, new CountedText(32, L"two"));
    const HMENU subHandle = sub->m_hMenu;
    delete menu;
    EXPECT_EQ(3, deleted);
    EXPECT_EQ(nullptr, CMenu::FromHandlePermanent(subHandle));
}

// The page's test-boot menu with the entries of the other kinds below it, tracked from the
// page's point (350, 330) and closed as a click elsewhere would close it.
TEST(MenuXPTest, TestBootMenuShownByTheSystem)
{
    GuiHost host([](CDialogEx&) {}, 920, 460, 0, 0);
    HMENU handle = nullptr;
    std::thread tracking([&] {
        host.Run([&] {
            auto* menu = new CMenuXP;
            menu->CreatePopupMenu();
            handle = menu->m_hMenu;
            menu->AppendMenu(MF_OWNERDRAW, 10615, new CMenuXPText(10615, L"MBR启动测试"));
            menu->AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, new CMenuXPSeparator);
            menu->AppendMenu(MF_OWNERDRAW, 10616, new CMenuXPText(10616, L"EFI启动测试"));
            auto* grayed = new CMenuXPText(10617, L"本地PE");
            grayed->m_hIcon = MakeSquareIcon();
            menu->AppendMenu(MF_OWNERDRAW | MF_GRAYED, 10617, grayed);
            menu->AppendMenu(MF_OWNERDRAW | MF_CHECKED, 10618, new CMenuXPText(10618, L"支持移动硬盘"));
            menu->AppendMenu(MF_OWNERDRAW, 10619, new CMenuXPText(10619, L"快捷键\tF12"));
            POINT point = {350, 330};
            ::ClientToScreen(host.Hwnd(), &point);
            ::SetForegroundWindow(host.Hwnd());
            menu->TrackPopupMenu(0, point.x, point.y, host.Hwnd());
            delete menu;
        });
    });
    const HWND window = FindMenuWindow(host.ThreadId());
    ASSERT_NE(nullptr, window);
    ::Sleep(300);   // its first paint
    RECT items[6] = {};
    for (int i = 0; i < 6; ++i) {
        ::GetMenuItemRect(nullptr, handle, i, &items[i]);   // a popup: its own window
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&items[i]), 2);
    }
    const bool saved = SaveWindowPng(window, TestDir() + L"usb_boot_test_menu.png");
    const COLORREF textCell = WindowPixel(window, items[0].left + 2, items[0].top + 2);
    const COLORREF separatorMiddle = WindowPixel(
        window, items[1].left + 30, items[1].top + (items[1].bottom - items[1].top) / 2);
    const int separatorHeight = items[1].bottom - items[1].top;
    const int textHeight = items[0].bottom - items[0].top;
    ::PostMessageW(host.Hwnd(), WM_CANCELMODE, 0, 0);
    tracking.join();

    EXPECT_TRUE(saved);
    EXPECT_EQ(Sys(COLOR_MENU), textCell);
    EXPECT_EQ(Sys(COLOR_BTNSHADOW), separatorMiddle);
    // The system took the sizes the menu measured.
    EXPECT_EQ(::GetSystemMetrics(SM_CYMENUCHECK) / 2, separatorHeight);
    EXPECT_GE(textHeight, 24);
}

}  // namespace
