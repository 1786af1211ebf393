/*
 * Fills in the USB image list on top of the shared list base. The constructor sets up the fonts,
 * separator pen and check pictures. Rebuild shows only the items whose image is offered. DrawItem
 * paints each row as a title, a date-and-size line, a reference block and a check picture. A click
 * makes the row's nId the selection, which DrawItem compares by id while the hover is compared by
 * visible index.
 */
#include "controls/MyUsbOsListbox.h"
#include "controls/OsListWindow.h"

CMyUsbOsListbox::CMyUsbOsListbox()
{
    oslist::CreateListFont(m_fontTitle, -16);
    oslist::CreateListFont(m_fontSecondLine, -13);
    oslist::CreateListFont(m_fontReference, -11);
    m_penSeparator.CreatePen(PS_DOT, 1, oslist::kSeparatorColor);
    m_imgUnselected.SetName(L"res/usbos_unselected.png");
    m_imgSelected.SetName(L"res/usbos_selected.png");
}

CMyUsbOsListbox::~CMyUsbOsListbox()
{
    // The window is destroyed while the items still exist, then the items are freed. This leaves
    // m_arrAllItems empty, so the base destructor deletes nothing twice.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    RemoveAllItems();
}

void CMyUsbOsListbox::Rebuild()
{
    ClearVisible();
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i) {
        USBOSLIST_ITEM* item = m_arrAllItems[i];
        const COnlinefileinfo* image = item->Image();
        // Items without an image, or with an image that is not offered, stay hidden; a visible
        // index of -1 keeps them from matching the hovered row.
        if (image && IsOfferedImage(image->kindMask))
            AppendVisible(item);
        else
            item->nVisibleIndex = -1;
    }
    // Without a window only the layout is done; the scroll range and the repaint are skipped.
    if (!m_hWnd)
        return;
    SetRebuiltScrollRange();
    Invalidate(TRUE);
    UpdateWindow();
}

void CMyUsbOsListbox::DrawItem(CDC* pDC, const RECT& rcItem, USBOSLIST_ITEM* pItem, BOOL /*bSelected*/)
{
    if (oslist::RowOutsideClip(pDC, rcItem))
        return;
    pDC->SetBkMode(TRANSPARENT);
    const bool selected = pItem->nId == m_nSelectedId;
    const bool hovered = pItem->nVisibleIndex == m_nHoverIndex;
    oslist::FillRowBackground(pDC, rcItem, selected, hovered);
    oslist::DrawSeparator(pDC, rcItem, m_penSeparator);

    const int left = rcItem.left;
    const int top = rcItem.top;
    const int right = rcItem.right;
    if (const COnlinefileinfo* image = pItem->Image()) {
        // The USB-specific title and reference are preferred whenever they are not empty.
        const CString& title = image->usbCatTitle.IsEmpty() ? image->title : image->usbCatTitle;
        const CString& reference = image->usbCatReference.IsEmpty() ? image->reference : image->usbCatReference;
        oslist::DrawTextLine(pDC, title, m_fontTitle, RGB(0, 0, 0), left + 70, top + 5, right - 10);
        oslist::DrawTextLine(pDC, image->date + L"\t        " + image->sizeText, m_fontSecondLine,
                             oslist::kSecondLineColor, left + 70, top + 28, right - 10);
        // The reference box ends at the smaller of left+655 and right-10: a row spanning 0..500
        // gives a right edge of 490.
        const RECT box = {left + 70, top + 48, (left + 655 < right - 10) ? left + 655 : right - 10, top + 66};
        oslist::DrawTextBlock(pDC, reference, m_fontReference, RGB(0, 0, 0), box);
    }
    const HDC dc = pDC->GetSafeHdc();
    // The check picture is drawn 18 by 18 pixels at offset (25, 24) in the row.
    m_pictures.Draw(dc, selected ? m_imgSelected.Get() : m_imgUnselected.Get(), left + 25, top + 24, 18, 18);
}

void CMyUsbOsListbox::OnRowClicked(USBOSLIST_ITEM* pItem)
{
    // Only the selection changes here; the base class repaints after the click.
    m_nSelectedId = pItem->nId;
}
