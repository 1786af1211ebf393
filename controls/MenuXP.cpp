/*
 * Draws owner-drawn menu entries in a flat style. An entry's item data points to a CMenuXPItem
 * holding its text, icon, size and separator flags, and MenuXPItemOf accepts it only when
 * IsMenuXPItem confirms the record. MeasureItem sizes an entry from its bold text and icon size.
 * DrawItem paints the background, then a square icon column with a button, icon or tick, then the
 * text split at its tab into a label and a right-aligned accelerator. Fonts and colours are read
 * from the system once, at construction; Clear frees the item records and the CMenuXP objects of
 * sub-menus, and needs the menu handle to still exist.
 */
#include "controls/MenuXP.h"
#include "classlib/CBrush.h"
#include "classlib/CPen.h"

namespace {
const int kCheckBox = 8;   // the tick's box
const DWORD kEmbossRop = 0xB8074A;   // the brush where the source is black, else the destination

// The part of a menu text before its first tab, and the accelerator after it (empty when the
// text has no tab, or starts with one).
void SplitAtTab(const CString& text, CString& label, CString& accelerator)
{
    // For example, "Open\tCtrl+O" splits into "Open" and "Ctrl+O".
    const int tab = text.Find(L'\t');
    label = tab < 0 ? text : text.Left(tab);
    accelerator = tab > 0 ? text.Mid(tab + 1) : CString();
}
}  // namespace

CMenuXPItem::~CMenuXPItem()
{
    // The record owns its icon handle.
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

CMenuXPItem* MenuXPItemOf(ULONG_PTR itemData)
{
    auto* item = reinterpret_cast<CMenuXPItem*>(itemData);
    // Null item data gives null, and any record for which IsMenuXPItem is false is refused.
    return item && item->IsMenuXPItem() ? item : nullptr;
}

CMenuXP::CMenuXP()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The menu font and its bold copy follow the system's non-client metrics; the bold one is used
    // for default entries and for measuring.
    m_fontMenu.CreateFontIndirect(&metrics.lfMenuFont);
    LOGFONTW bold = metrics.lfMenuFont;
    bold.lfWeight = FW_BOLD;
    m_fontMenuBold.CreateFontIndirect(&bold);

    // Colours are read only here, so later changes to the system colours do not reach this menu.
    m_clrBackground = ::GetSysColor(COLOR_MENU);
    m_clrHighlight = ::GetSysColor(COLOR_HIGHLIGHT);
    m_clrText = ::GetSysColor(COLOR_MENUTEXT);
    m_clrHighlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_clrGrayText = ::GetSysColor(COLOR_GRAYTEXT);
}

CMenuXP::~CMenuXP()
{
    m_fontMenu.DeleteObject();
    m_fontMenuBold.DeleteObject();
    // Clear runs before DestroyMenu, while it can still walk the entries.
    Clear();
    m_memDC.DeleteDC();
    DestroyMenu();
}

void CMenuXP::Clear()
{
    if (!m_hMenu)
        return;
    // From the end: a sub-menu's entry is taken out before its object destroys the handle.
    for (int position = GetMenuItemCount() - 1; position >= 0; --position) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU;
        if (!GetMenuItemInfo(position, &info, TRUE))
            continue;
        // The record is deleted and the entry's data set to zero, so a later MeasureItem or
        // DrawItem finds no record for it.
        if ((info.fType & MFT_OWNERDRAW) && MenuXPItemOf(info.dwItemData)) {
            delete MenuXPItemOf(info.dwItemData);
            MENUITEMINFOW cleared = {};
            cleared.cbSize = sizeof(cleared);
            cleared.fMask = MIIM_DATA;
            ::SetMenuItemInfoW(m_hMenu, position, TRUE, &cleared);
        }
        // Only sub-menus with a permanent CMenuXP object are deleted. RemoveMenu detaches the
        // entry without destroying the sub-menu, and the object's own destructor then clears and
        // destroys it.
        if (auto* sub = dynamic_cast<CMenuXP*>(CMenu::FromHandlePermanent(info.hSubMenu))) {
            ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
            delete sub;
        }
    }
}

void CMenuXP::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    if (item->CtlType != ODT_MENU)
        return;
    const CMenuXPItem* record = MenuXPItemOf(item->itemData);
    if (!record)
        return;
    int width = 0;
    int height = 0;
    if (record->m_bSeparator) {
        // A separator is half a check mark high.
        height = ::GetSystemMetrics(SM_CYMENUCHECK) / 2;
    } else {
        RECT text = {0, 0, 0, 0};
        HDC screen = ::GetDC(nullptr);
        // Text is measured in the bold font, so a default entry drawn in bold still fits.
        const HGDIOBJ oldFont = ::SelectObject(screen, m_fontMenuBold.GetSafeHandle());
        ::DrawTextW(screen, record->m_strText, record->m_strText.GetLength(), &text,
                    DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_CALCRECT);
        ::SelectObject(screen, oldFont);
        ::ReleaseDC(nullptr, screen);
        const int textHeight = text.bottom - text.top;
        // The height is the larger of the icon size plus 4 and the text height: a size of 16 with
        // text 13 high gives 20, and a width of 2*16+12 plus the text width.
        height = record->m_nSize + 4 > textHeight ? record->m_nSize + 4 : textHeight;
        // Without an icon column the width is just the height.
        width = record->m_bNoIconColumn ? height : 2 * record->m_nSize + 12 + (text.right - text.left);
    }
    // The system adds room for its own check mark to every owner-drawn entry; the icon column
    // takes its place. For a separator this wraps below zero, which the system's sum undoes.
    width -= ::GetSystemMetrics(SM_CXMENUCHECK) - 1;
    item->itemWidth = static_cast<UINT>(width);
    item->itemHeight = static_cast<UINT>(height);
}

void CMenuXP::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (item->CtlType != ODT_MENU)
        return;
    const CMenuXPItem* record = MenuXPItemOf(item->itemData);
    if (!record)
        return;
    // CDC only wraps the menu's DC for this call.
    CDC dc(item->hDC);
    const RECT& rect = item->rcItem;
    const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    const BOOL grayed = (item->itemState & ODS_GRAYED) != 0;
    const BOOL checked = (item->itemState & ODS_CHECKED) != 0;
    const BOOL isDefault = (item->itemState & ODS_DEFAULT) != 0;

    DrawBackground(&dc, rect, selected);
    if (record->m_bSeparator) {
        RECT line = rect;
        line.top += (rect.bottom - rect.top) / 2;
        dc.DrawEdge(&line, EDGE_ETCHED, BF_TOP);
        return;
    }
    RECT cell = rect;
    // The icon column is a square as high as the entry; without a column the cell is the whole
    // entry.
    if (!record->m_bNoIconColumn)
        cell.right = cell.left + (rect.bottom - rect.top);
    // The button behind the column appears only for an icon or a tick.
    if (record->m_hIcon || checked)
        DrawButton(&dc, cell, selected, grayed, checked);
    if (record->m_hIcon) {
        // Icons are inset 2 pixels inside their button.
        RECT inner = cell;
        ::InflateRect(&inner, -2, -2);
        DrawIcon(&dc, inner, record->m_hIcon, grayed);
    } else if (checked) {
        DrawCheckMark(&dc, cell);
    }
    // Text is drawn only beside an icon column, from 2 pixels right of it to m_nSize short of the
    // right edge, in bold for the default entry.
    if (!record->m_bNoIconColumn) {
        const RECT text = {cell.right + 2, rect.top, rect.right - record->m_nSize, rect.bottom};
        DrawText(&dc, text, record->m_strText, selected, grayed, isDefault);
    }
}

void CMenuXP::FillRect(CDC* pDC, const RECT& rect, COLORREF color)
{
    CBrush brush(color);
    const HGDIOBJ old = pDC->SelectObject(brush);
    // PATCOPY paints the selected brush over the rectangle.
    pDC->PatBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
    pDC->SelectObject(old);
}

void CMenuXP::DrawBackground(CDC* pDC, const RECT& rect, BOOL selected)
{
    FillRect(pDC, rect, selected ? m_clrHighlight : m_clrBackground);
}

void CMenuXP::DrawButton(CDC* pDC, const RECT& cell, BOOL selected, BOOL grayed, BOOL checked)
{
    // A checked entry that is not selected sits on the button highlight colour. An edge is drawn
    // only for an enabled entry that is selected or checked: sunken when checked, raised
    // otherwise.
    FillRect(pDC, cell, checked && !selected ? ::GetSysColor(COLOR_BTNHIGHLIGHT) : m_clrBackground);
    if (grayed || !(selected || checked))
        return;
    RECT edge = cell;
    pDC->DrawEdge(&edge, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void CMenuXP::DrawIcon(CDC* pDC, const RECT& cell, HICON icon, BOOL grayed)
{
    if (grayed) {
        DrawEmbossed(pDC, icon, cell);
        return;
    }
    ::DrawIconEx(*pDC, cell.left, cell.top, icon, cell.right - cell.left, cell.bottom - cell.top, 0, nullptr,
                 DI_NORMAL);
}

void CMenuXP::DrawEmbossed(CDC* pDC, HICON icon, const RECT& cell)
{
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    // The memory DC is created on first use and kept; if it cannot be made, the grayed icon is not
    // drawn.
    if (!m_memDC.GetSafeHdc() && !m_memDC.CreateCompatibleDC(*pDC))
        return;
    // The icon's shape in black on white: colours other than white count as shape.
    HBITMAP shape = ::CreateBitmap(width, height, 1, 1, nullptr);
    const HGDIOBJ oldBitmap = m_memDC.SelectObject(shape);
    // The bitmap is filled white first, so pixels the icon leaves unpainted stay outside the
    // shape.
    m_memDC.PatBlt(0, 0, width, height, WHITENESS);
    ::DrawIconEx(m_memDC, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);

    // A monochrome source reads black as the text colour and white as the background.
    const COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBack = pDC->SetBkColor(RGB(255, 255, 255));
    CBrush light(::GetSysColor(COLOR_3DHILIGHT));
    CBrush shadow(::GetSysColor(COLOR_3DSHADOW));
    const HGDIOBJ oldBrush = pDC->SelectObject(light);
    // The highlight copy lands one pixel down and right, and the shadow copy then covers the cell
    // itself, so the light shows only along the lower-right edges.
    pDC->BitBlt(cell.left + 1, cell.top + 1, width, height, m_memDC, 0, 0, kEmbossRop);
    pDC->SelectObject(shadow);
    pDC->BitBlt(cell.left, cell.top, width, height, m_memDC, 0, 0, kEmbossRop);
    pDC->SelectObject(oldBrush);
    pDC->SetBkColor(oldBack);
    pDC->SetTextColor(oldText);

    // The shape bitmap is selected out before it is deleted.
    m_memDC.SelectObject(oldBitmap);
    ::DeleteObject(shape);
}

void CMenuXP::DrawCheckMark(CDC* pDC, const RECT& cell)
{
    // The 8-pixel box is centred in the cell: a 20 by 20 cell puts it 6 pixels in from the left
    // and the top.
    const int x0 = cell.left + (cell.right - cell.left - kCheckBox) / 2;
    const int y0 = cell.top + (cell.bottom - cell.top - kCheckBox) / 2;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    const HGDIOBJ oldPen = pDC->SelectObject(pen);
    // The tick is drawn three times, one pixel lower each time, which makes it three pixels thick.
    for (int down = 0; down < 3; ++down) {
        const POINT tick[] = {{x0, y0 + 3 + down}, {x0 + 2, y0 + 5 + down}, {x0 + 7, y0 + down}};
        pDC->Polyline(tick, 3);
    }
    pDC->SelectObject(oldPen);
}

void CMenuXP::DrawText(CDC* pDC, const RECT& rect, const CString& text, BOOL selected, BOOL grayed, BOOL bold)
{
    const HGDIOBJ oldFont = pDC->SelectObject(bold ? m_fontMenuBold.GetSafeHandle() : m_fontMenu.GetSafeHandle());
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    // A grayed entry that is not selected is drawn twice, first in the highlight text colour one
    // pixel down and right, then in gray on top, for an engraved look; when selected, only the
    // gray is drawn.
    if (grayed && !selected) {
        RECT shadow = rect;
        ::OffsetRect(&shadow, 1, 1);
        DrawMenuText(pDC, shadow, text, m_clrHighlightText);
        DrawMenuText(pDC, rect, text, m_clrGrayText);
    } else if (grayed) {
        DrawMenuText(pDC, rect, text, m_clrGrayText);
    } else {
        DrawMenuText(pDC, rect, text, selected ? m_clrHighlightText : m_clrText);
    }
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(oldFont);
}

void CMenuXP::DrawMenuText(CDC* pDC, const RECT& rect, const CString& text, COLORREF color)
{
    CString label, accelerator;
    SplitAtTab(text, label, accelerator);
    const COLORREF oldColor = pDC->SetTextColor(color);
    RECT box = rect;
    // The label and accelerator share the same rectangle, aligned left and right.
    pDC->DrawText(label, &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    if (!accelerator.IsEmpty()) {
        box = rect;
        pDC->DrawText(accelerator, &box, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    pDC->SetTextColor(oldColor);
}
