#pragma once
// The OS choice list: a self-drawn, pixel-scrolled child window that shows the catalogue's
// images under collapsible category headers. The owner fills m_arrAllItems (headers first,
// counted in m_nHeaderCount), may preset m_nSelectedId (an image row's nId), calls Rebuild,
// and later reads m_nSelectedId; the list sends no notification.
#include "app/config/CatalogRecords.h"
#include "classlib/CArray.h"
#include "classlib/CFont.h"
#include "classlib/CList.h"
#include "classlib/CMap.h"
#include "classlib/CPen.h"
#include "classlib/CWnd.h"
#include "classlib/GdiPlus.h"
#include "controls/OsListBase.h"
#include "controls/ScaledPictures.h"
#include "controls/SkinPicture.h"

class CDC;

enum {
    OSCATLIST_KIND_HEADER = 0,
    OSCATLIST_KIND_IMAGE = 1,
    OSCATLIST_HEADER_HEIGHT = 70,
    OSCATLIST_IMAGE_HEIGHT = 93,
    OSCATLIST_HEADER_ID_BASE = 255,   // a header's id is its category index + this
};

// One row of the list.
struct OSCATLIST_ITEM {
    int nVisibleIndex = -1;   // place in the visible list, -1 while not shown
    int nHeight = 0;          // OSCATLIST_HEADER_HEIGHT or OSCATLIST_IMAGE_HEIGHT
    void* pData = nullptr;    // COsCatInfo* of a header, COnlinefileinfo* of an image; not owned
    RECT rcItem = {};         // where the row was painted last, client coordinates
    int nSpare1 = 0;
    int nSpare2 = 0;          // owners set it to 1; nothing reads it
    int nSpare3 = 0;
    int nKind = OSCATLIST_KIND_IMAGE;
    int bCollapsed = 1;       // a header shows its images only while this is 0
    int nId = -1;             // image: index in m_arrOsImages; header: category index + 255

    COsCatInfo* Category() const { return static_cast<COsCatInfo*>(pData); }
    COnlinefileinfo* Image() const { return static_cast<COnlinefileinfo*>(pData); }
};

class CMyOsCatListbox : public COsListBase<OSCATLIST_ITEM> {
public:
    CMyOsCatListbox();
    ~CMyOsCatListbox() override;

    // Deletes every item; the list shows nothing after the next Rebuild.
    void RemoveAllItems();
    // Lays the visible rows out again from the items and the headers' open states, and
    // repaints at once. A header toggled last is scrolled to the top.
    void Rebuild();
    void ClearVisible();
    void DrawItem(CDC* pDC, const RECT& rcItem, OSCATLIST_ITEM* pItem, BOOL bSelected) override;

    int m_nLastToggledId = -1;
    CFont m_fontTitle;
    CFont m_fontSecondLine;
    CFont m_fontReference;
    int m_nHeaderCount = 0;   // how many of the first items are headers

    CSkinPicture m_imgWin10;
    CSkinPicture m_imgWin8;
    CSkinPicture m_imgWin7;
    CSkinPicture m_imgXp;
    Gdiplus::Image* m_pImgIcon = nullptr;   // the category icon drawn last, not owned
    CSkinPicture m_imgSuggest;
    CSkinPicture m_imgBarred;
    CSkinPicture m_imgCollapsed;
    CSkinPicture m_imgExpanded;
    CSkinPicture m_imgHover;
    CSkinPicture m_imgChosen;
    CPen m_penSeparator;

protected:
    // An image row is chosen; a header that is not barred opens or closes.
    void OnRowClicked(OSCATLIST_ITEM* pItem) override;

private:
    // An image listed under two open categories gets a row of its own in the second place,
    // so that each place is hovered and hit on its own; the list owns these rows.
    OSCATLIST_ITEM* MakeSecondPlace(const OSCATLIST_ITEM* pItem);
    void DeleteSecondPlaces();

    CArray<OSCATLIST_ITEM*, OSCATLIST_ITEM*> m_arrSecondPlaces;
    CScaledPictures m_pictures;
};
