#pragma once
// The window logic the self-drawn lists share: their rows (owned items, the visible ones in
// display order, found by visible index), the pixel scrolling by bar and wheel, the hovered
// row with leave tracking, the click that chooses, and the double-buffered paint. A list
// derived from it keeps its own rows' meaning: which items it shows (Rebuild), what a click
// on a row does (OnRowClicked) and how a row looks (DrawItem).
#include <windowsx.h>
#include "classlib/CArray.h"
#include "classlib/CFont.h"
#include "classlib/CList.h"
#include "classlib/CMap.h"
#include "classlib/CWnd.h"
#include "controls/OsListGeometry.h"
#include "controls/OsListWindow.h"

template <class ITEM>
class COsListBase : public CWnd {
public:
    COsListBase()
    {
        m_mapVisible.InitHashTable(17);
        oslist::CreateListFont(m_fontPaint, -16);
    }
    ~COsListBase() override { DeleteItems(); }

    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID)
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

    // Deletes every item; the list shows nothing after the next Rebuild.
    void RemoveAllItems()
    {
        DeleteItems();
        m_listVisible.RemoveAll();
        m_mapVisible.RemoveAll();
        m_nVisibleCount = 0;
        m_nContentHeight = 0;
        // A hovered row of the old items names nothing now.
        m_nHoverIndex = -1;
    }
    void ClearVisible()
    {
        if (m_listVisible.IsEmpty())
            return;
        m_listVisible.RemoveAll();
        m_mapVisible.RemoveAll();
        m_nVisibleCount = 0;
        m_nContentHeight = 0;
    }
    // Renumbers the visible rows after a size change.
    void Relayout()
    {
        m_mapVisible.RemoveAll();
        m_nVisibleCount = 0;
        m_nContentHeight = 0;
        for (POSITION pos = m_listVisible.GetHeadPosition(); pos;) {
            ITEM* item = m_listVisible.GetNext(pos);
            item->nVisibleIndex = m_nVisibleCount++;
            m_nContentHeight += item->nHeight;
            m_mapVisible[item->nVisibleIndex] = item;
        }
        UpdateScrollInfo();
        Invalidate(FALSE);
    }
    virtual void DrawItem(CDC* pDC, const RECT& rcItem, ITEM* pItem, BOOL bSelected) = 0;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        switch (message) {
        case WM_PAINT:
            oslist::PaintRows(m_hWnd, m_listVisible, m_fontPaint,
                              [this](CDC* pDC, const RECT& row, ITEM* item) { DrawItem(pDC, row, item, FALSE); });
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

    CArray<ITEM*, ITEM*> m_arrAllItems;   // owned
    CList<ITEM*, ITEM*> m_listVisible;     // display order, not owning
    CMap<int, int, ITEM*, ITEM*> m_mapVisible;
    int m_nVisibleCount = 0;
    int m_nCtrlId = 0;
    int m_nContentHeight = 0;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CFont m_fontPaint;
    int m_nSelectedId = -1;   // id of the chosen row, -1 for none
    BOOL m_bTracking = FALSE;
    int m_nHoverIndex = -1;   // visible index of the row under the mouse
    BOOL m_bFocus = FALSE;

protected:
    // What a click on a row does; the list repaints afterwards.
    virtual void OnRowClicked(ITEM* pItem) = 0;

    void AppendVisible(ITEM* pItem)
    {
        pItem->nVisibleIndex = m_nVisibleCount;
        m_listVisible.AddTail(pItem);
        ++m_nVisibleCount;
        m_nContentHeight += pItem->nHeight;
        m_mapVisible[pItem->nVisibleIndex] = pItem;
    }
    // The range follows a rebuilt list, set even when nothing is listed, so that an emptied
    // list keeps no scroll range.
    void SetRebuiltScrollRange()
    {
        oslist::SetRebuiltContentHeight(m_hWnd, m_listVisible.IsEmpty() ? 0 : m_listVisible.GetHead()->nHeight,
                                        m_nContentHeight, m_nClientHeight);
    }
    int GetScrollLimit() const { return m_hWnd ? oslist::ScrollLimit(m_hWnd) : 0; }
    void ScrollTo(int position) { oslist::SetScrollPosition(m_hWnd, position); }

private:
    void DeleteItems()
    {
        for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i)
            delete m_arrAllItems[i];
        m_arrAllItems.RemoveAll();
    }
    void UpdateScrollInfo()
    {
        if (m_hWnd)
            oslist::SetContentHeight(m_hWnd, m_nContentHeight, m_nClientHeight);
    }
    void InvalidateVisibleRow(int visibleIndex)
    {
        ITEM* item = nullptr;
        if (visibleIndex >= 0 && m_mapVisible.Lookup(visibleIndex, item) && item)
            InvalidateRect(&item->rcItem, FALSE);
    }
    void OnMouseMove(POINT point)
    {
        const int row = OsListRowAt(m_listVisible, point);
        // Below the last row nothing is hit: the row hovered before stays lit until the mouse
        // leaves the control.
        if (row >= 0 && row != m_nHoverIndex) {
            InvalidateVisibleRow(m_nHoverIndex);
            m_nHoverIndex = row;
            InvalidateVisibleRow(m_nHoverIndex);
        }
        if (!m_bTracking)
            m_bTracking = oslist::TrackMouseLeave(m_hWnd);
    }
    void OnMouseLeave()
    {
        m_bTracking = FALSE;
        if (m_nHoverIndex != -1) {
            InvalidateVisibleRow(m_nHoverIndex);
            m_nHoverIndex = -1;
        }
    }
    void OnLButtonUp(POINT point)
    {
        SetFocus();
        const int row = OsListRowAt(m_listVisible, point);
        ITEM* item = nullptr;
        if (row >= 0 && m_mapVisible.Lookup(row, item) && item)
            OnRowClicked(item);
        Invalidate(FALSE);
    }
    void OnVScroll(int code)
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
    void OnMouseWheel(short delta)
    {
        const int limit = GetScrollLimit();
        if (limit == 0)
            return;
        ScrollTo(OsListWheelPosition(oslist::ScrollPosition(m_hWnd), limit, delta));
        Invalidate(FALSE);
        UpdateWindow();
    }
};
