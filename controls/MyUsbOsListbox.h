#pragma once
// The USB maker's image list: a self-drawn, pixel-scrolled child window with one flat row per
// image that can go on a stick. The owner fills m_arrAllItems, may preset m_nSelectedId (the
// row's nId), calls Rebuild, and later reads m_nSelectedId; the list sends no notification.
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

enum { USBOSLIST_ITEM_HEIGHT = 66 };

// One row of the list: always an OS image.
struct USBOSLIST_ITEM {
    int nVisibleIndex = -1;   // place in the visible list, -1 while not shown
    int nHeight = 0;          // USBOSLIST_ITEM_HEIGHT
    void* pData = nullptr;    // COnlinefileinfo*, not owned
    RECT rcItem = {};         // where the row was painted last, client coordinates
    int nSpare1 = 0;
    int nSpare2 = 0;          // the owner sets it to 1; nothing reads it
    int nSpare3 = 0;
    int nId = -1;             // index in m_arrOsImages

    COnlinefileinfo* Image() const { return static_cast<COnlinefileinfo*>(pData); }
};

class CMyUsbOsListbox : public COsListBase<USBOSLIST_ITEM> {
public:
    CMyUsbOsListbox();
    ~CMyUsbOsListbox() override;

    // Lists every item whose image is offered (kind-mask bit 7) and repaints at once.
    void Rebuild();
    void DrawItem(CDC* pDC, const RECT& rcItem, USBOSLIST_ITEM* pItem, BOOL bSelected) override;

    // A filter by kind byte that nothing sets: every qualifying image is listed.
    CMap<BYTE, BYTE, int, int> m_mapKindFilter;
    BYTE m_byKindFilter = 0;
    CFont m_fontTitle;
    CFont m_fontSecondLine;
    CFont m_fontReference;
    CPen m_penSeparator;

    CSkinPicture m_imgUnselected;
    CSkinPicture m_imgSelected;

protected:
    void OnRowClicked(USBOSLIST_ITEM* pItem) override;

private:
    CScaledPictures m_pictures;
};
