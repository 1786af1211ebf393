#pragma once
// A small catalogue for the OS list tests, and the fill that the owning pages do: one header
// per enabled category (id = index + 255), then one row per image (id = its index).
#include <deque>
#include "app/config/CatalogRecords.h"
#include "controls/MyOsCatListbox.h"
#include "controls/MyUsbOsListbox.h"

struct OsListCatalog {
    std::deque<COsCatInfo> categories;
    std::deque<COnlinefileinfo> images;

    COsCatInfo& AddCategory(LPCWSTR id, int state, LPCWSTR title, LPCWSTR reference);
    // categoryIds joined by "-"; the kind mask follows from them.
    COnlinefileinfo& AddImage(LPCWSTR categoryIds, LPCWSTR title, LPCWSTR sizeText, LPCWSTR date, LPCWSTR reference,
                              int usbCatFlag = 1);
};

// Recommended Windows 10 64-bit, Windows 7 64-bit and 32-bit, Windows 8 64-bit, barred XP;
// seven images, one of them under two categories (Windows 10 and 7, 64-bit each).
OsListCatalog SampleOsCatalog();
// imageCount images spread over the seven categories of the first list.
OsListCatalog LargeOsCatalog(int imageCount);

// The list ends up rebuilt, every header collapsed, selection selectedId.
void FillCategoryList(CMyOsCatListbox& list, OsListCatalog& catalog, int selectedId = 0);
void FillUsbList(CMyUsbOsListbox& list, OsListCatalog& catalog, int selectedId = 0);

// Header items in the order they were added.
OSCATLIST_ITEM* HeaderItem(CMyOsCatListbox& list, int categoryIndex);
// The ids of the visible rows, top to bottom.
std::deque<int> VisibleIds(CMyOsCatListbox& list);
std::deque<int> VisibleIds(CMyUsbOsListbox& list);
