/*
 * Shows categories with their images below them, or a flat list of images when there are no
 * headers. m_arrAllItems holds the m_nHeaderCount headers first and then the images. Rebuild turns
 * them into the visible rows, DrawItem paints one row, and OnRowClicked selects an image or
 * toggles a category and rebuilds. An image shown under several expanded categories gets a copy,
 * kept in m_arrSecondPlaces, for each extra place; the copies are deleted whenever the visible
 * rows are cleared.
 */
#include "controls/MyOsCatListbox.h"
#include "controls/OsListWindow.h"

CMyOsCatListbox::CMyOsCatListbox()
{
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

void CMyOsCatListbox::RemoveAllItems()
{
    // The copies are freed here apart from the base's rows, and the header count is reset so that
    // a later Rebuild cannot take images for headers.
    COsListBase::RemoveAllItems();
    DeleteSecondPlaces();
    m_nHeaderCount = 0;
}

OSCATLIST_ITEM* CMyOsCatListbox::MakeSecondPlace(const OSCATLIST_ITEM* pItem)
{
    OSCATLIST_ITEM* place = new OSCATLIST_ITEM(*pItem);
    // The copy starts with no visible index of its own, so the row it was copied from keeps its
    // index.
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
    // Every clear drops the previous rebuild's copies, so copies never pile up across rebuilds.
    DeleteSecondPlaces();
    COsListBase::ClearVisible();
}

void CMyOsCatListbox::Rebuild()
{
    ClearVisible();
    // Rows that no longer show must not keep a visible index from before.
    for (INT_PTR i = 0; i < m_arrAllItems.GetSize(); ++i)
        m_arrAllItems[i]->nVisibleIndex = -1;
    const INT_PTR count = m_arrAllItems.GetSize();
    // The header count is capped at the item count, so a count that is too large cannot index past
    // the array.
    const INT_PTR headers = m_nHeaderCount < count ? m_nHeaderCount : count;
    int scrollTarget = 0;
    // With no headers, every image of an offered kind is shown as a flat list.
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
            // The toggled header's scroll target is the content height before it is appended,
            // which is the total height of the rows above it.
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
    // Without a window, only the rows are rebuilt.
    if (!m_hWnd)
        return;
    SetRebuiltScrollRange();
    // A target of 0, as for the first header, leaves the scroll position as it is; a larger target
    // is clamped to the scroll limit.
    if (scrollTarget > 0) {
        const int limit = GetScrollLimit();
        ScrollTo(scrollTarget < limit ? scrollTarget : limit);
    }
    Invalidate(TRUE);
    UpdateWindow();
}

void CMyOsCatListbox::DrawItem(CDC* pDC, const RECT& rcItem, OSCATLIST_ITEM* pItem, BOOL /*bSelected*/)
{
    if (oslist::RowOutsideClip(pDC, rcItem))
        return;
    pDC->SetBkMode(TRANSPARENT);
    const bool isImage = pItem->nKind == OSCATLIST_KIND_IMAGE;
    const bool selected = isImage && pItem->nId == m_nSelectedId;
    // Hover is matched by visible index, so a copy highlights apart from the row it was copied
    // from.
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
        // The reference box is 520 px wide from left + 90, unless the row is too narrow for that.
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
        // In the same way, the image's reference box is 550 px wide, or ends 10 px short of the
        // right edge.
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
        // The id is upper-cased so the match ignores case; the checks run in order, so an id
        // holding both WIN8 and XP gets the Win8 picture, and any other id gets Win10.
        if (upperId.Find(L"WIN8") >= 0)
            m_pImgIcon = m_imgWin8.Get();
        else if (upperId.Find(L"WIN7") >= 0)
            m_pImgIcon = m_imgWin7.Get();
        else if (upperId.Find(L"XP") >= 0)
            m_pImgIcon = m_imgXp.Get();
        else
            m_pImgIcon = m_imgWin10.Get();
        m_pictures.Draw(dc, m_pImgIcon, left + 30, top + 10, 45, 45);
        // A state-2 category shows the barred picture whether or not it is collapsed; otherwise an
        // arrow shows which way it is folded.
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

void CMyOsCatListbox::OnRowClicked(OSCATLIST_ITEM* pItem)
{
    if (pItem->nKind == OSCATLIST_KIND_IMAGE) {
        m_nSelectedId = pItem->nId;
    } else if (pItem->Category() && pItem->Category()->state != 2) {
        pItem->bCollapsed = !pItem->bCollapsed;
        m_nLastToggledId = pItem->nId;
        Rebuild();
    }
}
