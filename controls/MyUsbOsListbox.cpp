#include "controls/MyUsbOsListbox.h"
#include <windowsx.h>
#include "controls/OsListWindow.h"

CMyUsbOsListbox::CMyUsbOsListbox()
{
    m_mapVisible.InitHashTable(17);
    oslist::CreateListFont(m_fontPaint, -16);
    oslist::CreateListFont(m_fontTitle, -16);
    oslist::CreateListFont(m_fontSecondLine, -13);
    oslist::CreateListFont(m_fontReference, -11);
    m_penSeparator.CreatePen(PS_DOT, 1, oslist::kSeparatorColor);
    m_imgUnselected.SetName(L"res/usbos_unselected.png");
    m_imgSelected.SetName(L"res/usbos_selected.png");
}

CMyUsbOsListbox::~CMyUsbOsListbox()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    RemoveAllItems();
}

BOOL CMyUsbOsListbox::Create(const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!oslist::CreateListWindow(*this, rect, pParentWnd, nID))
        return FALSE;
    RECT client;
    GetClientRect(&client);
    m_nClientWidth = client.right;
    m_nClientHeight = client.bottom;
    m_nCtrlId = static_cast<int>(nID);
    m_nContentHeight = 0;
    return TRUE;
}

void CMyUsbOsListbox::RemoveAllItems()
{
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i)
        delete m_arrAllItems[i];
    m_arrAllItems.RemoveAll();
    m_listVisible.RemoveAll();
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
    m_nHoverIndex = -1;
}

void CMyUsbOsListbox::ClearVisible()
{
    if (m_listVisible.IsEmpty())
        return;
    m_listVisible.RemoveAll();
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
}

void CMyUsbOsListbox::AppendVisible(USBOSLIST_ITEM* pItem)
{
    pItem->nVisibleIndex = m_nVisibleCount;
    m_listVisible.AddTail(pItem);
    ++m_nVisibleCount;
    m_nContentHeight += pItem->nHeight;
    m_mapVisible[pItem->nVisibleIndex] = pItem;
}

void CMyUsbOsListbox::UpdateScrollInfo()
{
    if (m_hWnd)
        oslist::SetContentHeight(m_hWnd, m_nContentHeight, m_nClientHeight);
}

int CMyUsbOsListbox::GetScrollLimit() const
{
    return m_hWnd ? oslist::ScrollLimit(m_hWnd) : 0;
}

void CMyUsbOsListbox::ScrollTo(int position)
{
    oslist::SetScrollPosition(m_hWnd, position);
}

void CMyUsbOsListbox::Rebuild()
{
    ClearVisible();
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i) {
        USBOSLIST_ITEM* item = m_arrAllItems[i];
        const COnlinefileinfo* image = item->Image();
        if (image && IsOfferedImage(image->kindMask))
            AppendVisible(item);
        else
            item->nVisibleIndex = -1;
    }
    if (!m_hWnd)
        return;
    // Set even when nothing is listed, so that an emptied list keeps no scroll range.
    oslist::SetRebuiltContentHeight(m_hWnd, m_listVisible.IsEmpty() ? 0 : m_listVisible.GetHead()->nHeight,
                                    m_nContentHeight, m_nClientHeight);
    Invalidate(TRUE);
    UpdateWindow();
}

void CMyUsbOsListbox::Relayout()
{
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
    for (POSITION pos = m_listVisible.GetHeadPosition(); pos;) {
        USBOSLIST_ITEM* item = m_listVisible.GetNext(pos);
        item->nVisibleIndex = m_nVisibleCount++;
        m_nContentHeight += item->nHeight;
        m_mapVisible[item->nVisibleIndex] = item;
    }
    UpdateScrollInfo();
    Invalidate(FALSE);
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
        const CString& title = image->usbCatTitle.IsEmpty() ? image->title : image->usbCatTitle;
        const CString& reference = image->usbCatReference.IsEmpty() ? image->reference : image->usbCatReference;
        oslist::DrawTextLine(pDC, title, m_fontTitle, RGB(0, 0, 0), left + 70, top + 5, right - 10);
        oslist::DrawTextLine(pDC, image->date + L"\t        " + image->sizeText, m_fontSecondLine,
                             oslist::kSecondLineColor, left + 70, top + 28, right - 10);
        const RECT box = {left + 70, top + 48, (left + 655 < right - 10) ? left + 655 : right - 10, top + 66};
        oslist::DrawTextBlock(pDC, reference, m_fontReference, RGB(0, 0, 0), box);
    }
    const HDC dc = pDC->GetSafeHdc();
    m_pictures.Draw(dc, selected ? m_imgSelected.Get() : m_imgUnselected.Get(), left + 25, top + 24, 18, 18);
}

void CMyUsbOsListbox::Paint()
{
    oslist::PaintRows(m_hWnd, m_listVisible, m_fontPaint, [this](CDC* pDC, const RECT& row, USBOSLIST_ITEM* item) {
        DrawItem(pDC, row, item, FALSE);
    });
}

void CMyUsbOsListbox::InvalidateVisibleRow(int visibleIndex)
{
    USBOSLIST_ITEM* item = nullptr;
    if (visibleIndex >= 0 && m_mapVisible.Lookup(visibleIndex, item) && item)
        InvalidateRect(&item->rcItem, FALSE);
}

void CMyUsbOsListbox::OnMouseMove(POINT point)
{
    const int row = OsListRowAt(m_listVisible, point);
    if (row >= 0 && row != m_nHoverIndex) {
        InvalidateVisibleRow(m_nHoverIndex);
        m_nHoverIndex = row;
        InvalidateVisibleRow(m_nHoverIndex);
    }
    if (!m_bTracking)
        m_bTracking = oslist::TrackMouseLeave(m_hWnd);
}

void CMyUsbOsListbox::OnMouseLeave()
{
    m_bTracking = FALSE;
    if (m_nHoverIndex != -1) {
        InvalidateVisibleRow(m_nHoverIndex);
        m_nHoverIndex = -1;
    }
}

void CMyUsbOsListbox::OnLButtonUp(POINT point)
{
    SetFocus();
    const int row = OsListRowAt(m_listVisible, point);
    USBOSLIST_ITEM* item = nullptr;
    if (row >= 0 && m_mapVisible.Lookup(row, item) && item)
        m_nSelectedId = item->nId;
    Invalidate(FALSE);
}

void CMyUsbOsListbox::OnVScroll(int code)
{
    const int position = oslist::ScrollPosition(m_hWnd);
    const int limit = GetScrollLimit();
    const int track = (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) ? oslist::TrackPosition(m_hWnd) : 0;
    const int moved = OsListScrolledPosition(code, position, limit, track);
    if (moved != position)
        oslist::SetScrollPosition(m_hWnd, moved, code != SB_THUMBTRACK);
    Invalidate(FALSE);
    UpdateWindow();
}

void CMyUsbOsListbox::OnMouseWheel(short delta)
{
    const int limit = GetScrollLimit();
    if (limit == 0)
        return;
    ScrollTo(OsListWheelPosition(oslist::ScrollPosition(m_hWnd), limit, delta));
    Invalidate(FALSE);
    UpdateWindow();
}

bool CMyUsbOsListbox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_SIZE:
        result = DefWindowProc(message, wParam, lParam);
        m_nClientWidth = LOWORD(lParam);
        m_nClientHeight = HIWORD(lParam);
        Relayout();
        return true;
    case WM_SETFOCUS:
        m_bFocus = TRUE;
        break;
    case WM_KILLFOCUS:
        m_bFocus = FALSE;
        break;
    case WM_DESTROY:
        result = DefWindowProc(message, wParam, lParam);
        m_fontPaint.DeleteObject();
        return true;
    case WM_MOUSEWHEEL:
        OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        result = 0;
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(point);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        result = 0;
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp(point);
        break;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}
