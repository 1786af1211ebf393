#include "controls/MyOsCatListbox.h"
#include <windowsx.h>
#include "controls/OsListWindow.h"

CMyOsCatListbox::CMyOsCatListbox()
{
    m_mapVisible.InitHashTable(17);
    oslist::CreateListFont(m_fontPaint, -16);
    oslist::CreateListFont(m_fontTitle, -16);
    oslist::CreateListFont(m_fontSecondLine, -13);
    oslist::CreateListFont(m_fontReference, -12);
    m_penSeparator.CreatePen(PS_DOT, 1, oslist::kSeparatorColor);
    m_imgWin10.SetName(L"res/mswin10.png");
    m_imgWin8.SetName(L"res/mswin8.png");
    m_imgWin7.SetName(L"res/mswin7.png");
    m_imgXp.SetName(L"res/msxp.png");
    m_imgSuggest.SetName(L"res/suggest.png");
    m_imgBarred.SetName(L"res/baned.png");
    m_imgCollapsed.SetName(L"res/downmenu.png");
    m_imgExpanded.SetName(L"res/upmenu.png");
    m_imgHover.SetName(L"res/choosing.png");
    m_imgChosen.SetName(L"res/choosed.png");
}

CMyOsCatListbox::~CMyOsCatListbox()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    RemoveAllItems();
}

BOOL CMyOsCatListbox::Create(const RECT& rect, CWnd* pParentWnd, UINT nID)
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

void CMyOsCatListbox::RemoveAllItems()
{
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i)
        delete m_arrAllItems[i];
    m_arrAllItems.RemoveAll();
    DeleteSecondPlaces();
    m_listVisible.RemoveAll();
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
    m_nHeaderCount = 0;
    // A hovered row of the old items names nothing now.
    m_nHoverIndex = -1;
}

OSCATLIST_ITEM* CMyOsCatListbox::MakeSecondPlace(const OSCATLIST_ITEM* pItem)
{
    OSCATLIST_ITEM* place = new OSCATLIST_ITEM(*pItem);
    place->nVisibleIndex = -1;
    m_arrSecondPlaces.Add(place);
    return place;
}

void CMyOsCatListbox::DeleteSecondPlaces()
{
    for (INT_PTR i = 0; i < m_arrSecondPlaces.GetSize(); ++i)
        delete m_arrSecondPlaces[i];
    m_arrSecondPlaces.RemoveAll();
}

void CMyOsCatListbox::ClearVisible()
{
    DeleteSecondPlaces();
    if (m_listVisible.IsEmpty())
        return;
    m_listVisible.RemoveAll();
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
}

void CMyOsCatListbox::AppendVisible(OSCATLIST_ITEM* pItem)
{
    pItem->nVisibleIndex = m_nVisibleCount;
    m_listVisible.AddTail(pItem);
    ++m_nVisibleCount;
    m_nContentHeight += pItem->nHeight;
    m_mapVisible[pItem->nVisibleIndex] = pItem;
}

void CMyOsCatListbox::UpdateScrollInfo()
{
    if (m_hWnd)
        oslist::SetContentHeight(m_hWnd, m_nContentHeight, m_nClientHeight);
}

int CMyOsCatListbox::GetScrollLimit() const
{
    return m_hWnd ? oslist::ScrollLimit(m_hWnd) : 0;
}

void CMyOsCatListbox::ScrollTo(int position)
{
    oslist::SetScrollPosition(m_hWnd, position);
}

void CMyOsCatListbox::Rebuild()
{
    ClearVisible();
    // Rows that no longer show must not keep a visible index from before.
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i)
        m_arrAllItems[i]->nVisibleIndex = -1;
    const INT_PTR count = m_arrAllItems.GetSize();
    const INT_PTR headers = m_nHeaderCount < count ? m_nHeaderCount : count;
    int scrollTarget = 0;
    if (headers <= 0) {
        for (INT_PTR i = 0; i < count; ++i) {
            OSCATLIST_ITEM* item = m_arrAllItems[i];
            const COnlinefileinfo* image = item->Image();
            if (image && IsOfferedImage(image->kindMask))
                AppendVisible(item);
        }
    } else {
        for (INT_PTR h = 0; h < headers; ++h) {
            OSCATLIST_ITEM* header = m_arrAllItems[h];
            if (header->nId == m_nLastToggledId)
                scrollTarget = m_nContentHeight;
            AppendVisible(header);
            const COsCatInfo* category = header->Category();
            if (header->bCollapsed || !category)
                continue;
            for (INT_PTR i = headers; i < count; ++i) {
                OSCATLIST_ITEM* item = m_arrAllItems[i];
                const COnlinefileinfo* image = item->Image();
                if (image && ImageBelongsToCategory(image->kindMask, category->kindMask))
                    AppendVisible(item->nVisibleIndex == -1 ? item : MakeSecondPlace(item));
            }
        }
    }
    if (!m_hWnd)
        return;
    // Set even when nothing is listed, so that an emptied list keeps no scroll range.
    oslist::SetRebuiltContentHeight(m_hWnd, m_listVisible.IsEmpty() ? 0 : m_listVisible.GetHead()->nHeight,
                                    m_nContentHeight, m_nClientHeight);
    if (scrollTarget > 0) {
        const int limit = GetScrollLimit();
        ScrollTo(scrollTarget < limit ? scrollTarget : limit);
    }
    Invalidate(TRUE);
    UpdateWindow();
}

void CMyOsCatListbox::Relayout()
{
    m_mapVisible.RemoveAll();
    m_nVisibleCount = 0;
    m_nContentHeight = 0;
    for (POSITION pos = m_listVisible.GetHeadPosition(); pos;) {
        OSCATLIST_ITEM* item = m_listVisible.GetNext(pos);
        item->nVisibleIndex = m_nVisibleCount++;
        m_nContentHeight += item->nHeight;
        m_mapVisible[item->nVisibleIndex] = item;
    }
    UpdateScrollInfo();
    Invalidate(FALSE);
}

void CMyOsCatListbox::DrawItem(CDC* pDC, const RECT& rcItem, OSCATLIST_ITEM* pItem, BOOL /*bSelected*/)
{
    if (oslist::RowOutsideClip(pDC, rcItem))
        return;
    pDC->SetBkMode(TRANSPARENT);
    const bool isImage = pItem->nKind == OSCATLIST_KIND_IMAGE;
    const bool selected = isImage && pItem->nId == m_nSelectedId;
    const bool hovered = pItem->nVisibleIndex == m_nHoverIndex;
    oslist::FillRowBackground(pDC, rcItem, selected, hovered);

    const int left = rcItem.left;
    const int top = rcItem.top;
    const int right = rcItem.right;
    const COsCatInfo* category = isImage ? nullptr : pItem->Category();
    const COnlinefileinfo* image = isImage ? pItem->Image() : nullptr;
    if (category) {
        // Texts stop short of the state picture at right - 80.
        oslist::DrawTextLine(pDC, category->title, m_fontTitle, RGB(0, 0, 0), left + 90, top + 5, right - 90);
        const RECT box = {left + 90, top + 40, (left + 610 < right - 90) ? left + 610 : right - 90, top + 70};
        oslist::DrawTextBlock(pDC, category->reference, m_fontReference, RGB(0, 0, 0), box);
    } else if (image) {
        // Title and second line stop short of the choice picture at right - 200.
        oslist::DrawTextLine(pDC, image->title, m_fontTitle, RGB(0, 0, 0), left + 30, top + 5, right - 210);
        // The size stays before the first tab stop, so the date keeps its column.
        const CString sizeText =
            oslist::FitTextToWidth(pDC, image->sizeText, m_fontSecondLine, oslist::FirstTabStop(pDC, m_fontSecondLine));
        oslist::DrawTextLine(pDC, sizeText + L"\t        " + image->date, m_fontSecondLine, oslist::kSecondLineColor,
                             left + 30, top + 33, right - 210);
        const RECT box = {left + 30, top + 55, (left + 580 < right - 10) ? left + 580 : right - 10, top + 90};
        oslist::DrawTextBlock(pDC, image->reference, m_fontReference, RGB(0, 0, 0), box);
    }
    oslist::DrawSeparator(pDC, rcItem, m_penSeparator);

    const HDC dc = pDC->GetSafeHdc();
    if (category) {
        if (category->state == 1)
            m_pictures.Draw(dc, m_imgSuggest.Get(), left, top, 49, 43);
        CString upperId = category->id;
        upperId.MakeUpper();
        if (upperId.Find(L"WIN8") >= 0)
            m_pImgIcon = m_imgWin8.Get();
        else if (upperId.Find(L"WIN7") >= 0)
            m_pImgIcon = m_imgWin7.Get();
        else if (upperId.Find(L"XP") >= 0)
            m_pImgIcon = m_imgXp.Get();
        else
            m_pImgIcon = m_imgWin10.Get();
        m_pictures.Draw(dc, m_pImgIcon, left + 30, top + 10, 45, 45);
        Gdiplus::Image* state = category->state == 2 ? m_imgBarred.Get()
                                : pItem->bCollapsed ? m_imgCollapsed.Get()
                                                    : m_imgExpanded.Get();
        m_pictures.Draw(dc, state, right - 80, top + 20, 20, 20);
    } else if (image) {
        if (selected)
            m_pictures.Draw(dc, m_imgChosen.Get(), right - 200, top + 10, 113, 35);
        else if (hovered)
            m_pictures.Draw(dc, m_imgHover.Get(), right - 200, top + 10, 113, 35);
    }
}

void CMyOsCatListbox::Paint()
{
    oslist::PaintRows(m_hWnd, m_listVisible, m_fontPaint, [this](CDC* pDC, const RECT& row, OSCATLIST_ITEM* item) {
        DrawItem(pDC, row, item, FALSE);
    });
}

void CMyOsCatListbox::InvalidateVisibleRow(int visibleIndex)
{
    OSCATLIST_ITEM* item = nullptr;
    if (visibleIndex >= 0 && m_mapVisible.Lookup(visibleIndex, item) && item)
        InvalidateRect(&item->rcItem, FALSE);
}

void CMyOsCatListbox::OnMouseMove(POINT point)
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

void CMyOsCatListbox::OnMouseLeave()
{
    m_bTracking = FALSE;
    if (m_nHoverIndex != -1) {
        InvalidateVisibleRow(m_nHoverIndex);
        m_nHoverIndex = -1;
    }
}

void CMyOsCatListbox::OnLButtonUp(POINT point)
{
    SetFocus();
    const int row = OsListRowAt(m_listVisible, point);
    OSCATLIST_ITEM* item = nullptr;
    if (row >= 0 && m_mapVisible.Lookup(row, item) && item) {
        if (item->nKind == OSCATLIST_KIND_IMAGE) {
            m_nSelectedId = item->nId;
        } else if (item->Category() && item->Category()->state != 2) {
            item->bCollapsed = !item->bCollapsed;
            m_nLastToggledId = item->nId;
            Rebuild();
        }
    }
    Invalidate(FALSE);
}

void CMyOsCatListbox::OnVScroll(int code)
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

void CMyOsCatListbox::OnMouseWheel(short delta)
{
    const int limit = GetScrollLimit();
    if (limit == 0)
        return;
    ScrollTo(OsListWheelPosition(oslist::ScrollPosition(m_hWnd), limit, delta));
    Invalidate(FALSE);
    UpdateWindow();
}

bool CMyOsCatListbox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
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
