// The two OS lists drawn from the program's own resource pack, filled from a small catalogue
// with a recommended, a barred, an open, a selected and a hovered row, kept beside the test
// program as os_category_list.png, os_category_list_end.png, os_category_list_long.png and
// usb_os_list.png so that anyone can look at them. The test checks that every row drew its texts.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "controls/MyOsCatListbox.h"
#include "controls/MyUsbOsListbox.h"
#include "controls/SkinImage.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/OsListCatalog.h"
#include "tests/controls/WindowPicture.h"

namespace {
// The share of pixels in a rectangle of the window that are not the row's plain background.
double ShareInked(HWND hWnd, RECT rect)
{
    HDC dc = ::GetDC(hWnd);
    const COLORREF background = ::GetPixel(dc, rect.left, rect.top);
    int inked = 0, all = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            ++all;
            inked += ::GetPixel(dc, x, y) != background;
        }
    }
    ::ReleaseDC(hWnd, dc);
    return all ? static_cast<double>(inked) / all : 0;
}


class OsListGalleryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetSkinEntryReader(nullptr);   // the program's own pack, not the test skins
        LoadResourcePackAtStartup(theApp);
    }
};

TEST_F(OsListGalleryTest, CategoryListWithEveryKindOfRow)
{
    OsListCatalog catalog = SampleOsCatalog();
    CMyOsCatListbox list;
    // The OS choice page's place for its lists.
    GuiHost host([&](CDialogEx& page) { list.Create({240, 35, 870, 385}, &page, 500); }, 920, 460, 0, 0);
    host.Run([&] {
        FillCategoryList(list, catalog, 0);
        HeaderItem(list, 0)->bCollapsed = 0;
        list.Rebuild();
        list.m_bTracking = TRUE;   // a hovered row as the mouse leaves it, with no pointer here
        ::SendMessageW(list.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 70 + 93 + 40));
    });
    host.Repaint();
    const std::wstring dir = TestDir();
    EXPECT_TRUE(SaveWindowPng(list.m_hWnd, dir + L"os_category_list.png"));

    struct Row {
        const char* what;
        int visibleIndex;
        RECT texts;   // relative to the row
    } const rows[] = {
        {"recommended header title", 0, {90, 5, 300, 25}},
        {"recommended header reference", 0, {90, 42, 500, 68}},
        {"selected image title", 1, {30, 5, 300, 25}},
        {"selected image size and date", 1, {30, 33, 300, 50}},
        {"selected image reference", 1, {30, 57, 500, 90}},
        {"hovered image title", 2, {30, 5, 300, 25}},
        {"image reference", 3, {30, 57, 500, 90}},
    };
    for (const Row& row : rows) {
        RECT rect = {};
        host.Run([&] {
            OSCATLIST_ITEM* item = nullptr;
            list.m_mapVisible.Lookup(row.visibleIndex, item);
            rect = item->rcItem;
        });
        RECT texts = row.texts;
        ::OffsetRect(&texts, rect.left, rect.top);
        EXPECT_GT(ShareInked(list.m_hWnd, texts), 0.03) << row.what;
    }

    host.Run([&] { ::SendMessageW(list.m_hWnd, WM_VSCROLL, SB_BOTTOM, 0); });
    host.Run([&] {
        for (int i = 0; i < 10; ++i)
            ::SendMessageW(list.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    });
    host.Repaint();
    EXPECT_TRUE(SaveWindowPng(list.m_hWnd, dir + L"os_category_list_end.png"));
    RECT barred = {};
    host.Run([&] { barred = HeaderItem(list, 4)->rcItem; });
    RECT title = {90, 5, 250, 25};
    ::OffsetRect(&title, barred.left, barred.top);
    EXPECT_GT(ShareInked(list.m_hWnd, title), 0.03) << "barred header title";

    // Long texts: a reference of several lines, a title wider than its row.
    host.Run([&] {
        HeaderItem(list, 1)->bCollapsed = 0;
        list.m_nLastToggledId = HeaderItem(list, 1)->nId;
        list.Rebuild();
    });
    host.Repaint();
    EXPECT_TRUE(SaveWindowPng(list.m_hWnd, dir + L"os_category_list_long.png"));
}

TEST_F(OsListGalleryTest, UsbListWithSelectedAndHoveredRows)
{
    OsListCatalog catalog = SampleOsCatalog();
    catalog.images[0].usbCatTitle = L"Windows 10 专业版 64位 (U盘专用)";
    catalog.images[0].usbCatReference = L"写入U盘后可在任何电脑上安装,自动识别UEFI和传统启动方式。";
    CMyUsbOsListbox list;
    // The USB maker page's place for its lists.
    GuiHost host([&](CDialogEx& page) { list.Create({20, 35, 477, 365}, &page, 10618); }, 500, 400, 0, 0);
    host.Run([&] {
        FillUsbList(list, catalog, 2);
        list.m_bTracking = TRUE;
        ::SendMessageW(list.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 66 + 30));
    });
    host.Repaint();
    EXPECT_TRUE(SaveWindowPng(list.m_hWnd, TestDir() + L"usb_os_list.png"));
    for (int visibleIndex = 0; visibleIndex < 4; ++visibleIndex) {
        RECT rect = {};
        host.Run([&] {
            USBOSLIST_ITEM* item = nullptr;
            list.m_mapVisible.Lookup(visibleIndex, item);
            rect = item->rcItem;
        });
        RECT title = {70, 5, 300, 25}, second = {70, 28, 300, 45}, reference = {70, 49, 400, 64};
        for (RECT* texts : {&title, &second, &reference}) {
            ::OffsetRect(texts, rect.left, rect.top);
            EXPECT_GT(ShareInked(list.m_hWnd, *texts), 0.03) << "row " << visibleIndex;
        }
    }
}
}  // namespace
