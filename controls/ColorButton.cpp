/*
 * Draws an owner-drawn push button as a flat frame, filled with one of three solid colours, with
 * centred text; each paint picks the disabled, hover or normal colours. Each colour has a heap GDI
 * brush and an opaque GDI+ brush, and the setters rebuild them together; DrawItem fills with the
 * GDI+ one. A mouse move starts leave tracking and sets the hover flag, WM_MOUSELEAVE clears it,
 * and both repaint so that DrawItem picks the new colours. PreSubclassWindow adds the owner-draw
 * style that makes DrawItem run at all.
 */
#include "controls/ColorButton.h"
#include "controls/OwnedFont.h"

namespace {
CBrush* MakeBrush(COLORREF color)
{
    return new CBrush(color);
}
}  // namespace

// Alpha is fixed at 255, so the fill is fully opaque.
Gdiplus::SolidBrush* CColorButton::MakeOpaqueBrush(COLORREF color)
{
    return new Gdiplus::SolidBrush(Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
}

CColorButton::CColorButton()
    : m_crText(RGB(255, 255, 255)),
      m_crBk(::GetSysColor(COLOR_BTNFACE)),
      m_crDisabledText(::GetSysColor(COLOR_GRAYTEXT)),
      m_crDisabledBk(::GetSysColor(COLOR_BTNFACE)),
      m_crHoverText(RGB(0, 0, 0)),
      m_crHoverBk(::GetSysColor(COLOR_BTNFACE))
{
    // The brushes start from the defaults above: white text on the button face colour, and black
    // text when hovered.
    m_pBrushBk = MakeBrush(m_crBk);
    m_pBrushHoverBk = MakeBrush(m_crHoverBk);
    m_pBrushDisabledBk = MakeBrush(m_crDisabledBk);
    m_pFillBk = MakeOpaqueBrush(m_crBk);
    m_pFillHoverBk = MakeOpaqueBrush(m_crHoverBk);
    m_pFillDisabledBk = MakeOpaqueBrush(m_crDisabledBk);
}

CColorButton::~CColorButton()
{
    delete m_pBrushBk;
    delete m_pBrushHoverBk;
    delete m_pBrushDisabledBk;
    delete m_pFillBk;
    delete m_pFillHoverBk;
    delete m_pFillDisabledBk;
    delete m_pFont;
}

// Replaces the normal and hover brushes and keeps the disabled ones; each old object is deleted
// before the new one takes its pointer.
void CColorButton::SetColors(COLORREF text, COLORREF bk, COLORREF hoverText, COLORREF hoverBk)
{
    m_crText = text;
    m_crBk = bk;
    m_crHoverText = hoverText;
    m_crHoverBk = hoverBk;
    delete m_pBrushBk;
    delete m_pBrushHoverBk;
    delete m_pFillBk;
    delete m_pFillHoverBk;
    m_pBrushBk = MakeBrush(bk);
    m_pBrushHoverBk = MakeBrush(hoverBk);
    m_pFillBk = MakeOpaqueBrush(bk);
    m_pFillHoverBk = MakeOpaqueBrush(hoverBk);
}

void CColorButton::SetDisabledColors(COLORREF text, COLORREF bk)
{
    m_crDisabledText = text;
    m_crDisabledBk = bk;
    delete m_pBrushDisabledBk;
    delete m_pFillDisabledBk;
    m_pBrushDisabledBk = MakeBrush(bk);
    m_pFillDisabledBk = MakeOpaqueBrush(bk);
}

void CColorButton::SetFontPoint(int points, LPCWSTR face, BOOL bold, BOOL italic)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return MakeStyledPointFont(font, points, face, bold, italic); });
}

void CColorButton::SetFontHeight(int height, LPCWSTR face, BOOL bold, BOOL italic)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return MakeStyledHeightFont(font, height, face, bold, italic); });
}

void CColorButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // Without BS_OWNERDRAW the button would be painted by the system and DrawItem would never run.
    ModifyStyle(0, BS_OWNERDRAW);
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    HDC dc = item->hDC;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool hover = m_bHoverEnabled && m_bHover;

    RECT rect = item->rcItem;
    UINT frame = DFCS_BUTTONPUSH | DFCS_FLAT;
    if (selected)
        frame |= DFCS_PUSHED;
    if (disabled)
        frame |= DFCS_INACTIVE;
    ::DrawFrameControl(dc, &rect, DFC_BUTTON, frame);
    ::InflateRect(&rect, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));

    // The frame is drawn first, then the area inside its edges is filled: a pressed disabled
    // button keeps the normal or hover fill, and an unpressed one gets the disabled fill.
    Gdiplus::SolidBrush* fill = (disabled && !selected) ? m_pFillDisabledBk : (hover ? m_pFillHoverBk : m_pFillBk);
    {
        // The Graphics object lives only in this block, so it is gone before GDI draws the text on
        // the same DC.
        Gdiplus::Graphics graphics(dc);
        graphics.FillRectangle(fill, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                               static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
    }

    CString text;
    GetWindowText(text);
    // An empty caption leaves just the frame and the fill.
    if (text.IsEmpty())
        return;
    // With no font of its own the DC's font stays in place, and null marks that nothing needs
    // restoring.
    HGDIOBJ oldFont = m_pFont ? ::SelectObject(dc, *m_pFont) : nullptr;
    RECT measured = rect;
    ::DrawTextW(dc, text, text.GetLength(), &measured, DT_CENTER | DT_CALCRECT);
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    // Centres the measured text in the inner rect: a 100 by 30 inner rect and 40 by 16 text give
    // left 30, top 7, right 70, bottom 23; IntersectRect then clips text larger than the rect.
    RECT centred = {rect.left + (rect.right - rect.left - width) / 2, rect.top + (rect.bottom - rect.top - height) / 2,
                    0, 0};
    centred.right = centred.left + width;
    centred.bottom = centred.top + height;
    ::IntersectRect(&centred, &centred, &rect);
    // Unlike the fill, the disabled text colour wins even while the button is pressed.
    const COLORREF oldColor =
        ::SetTextColor(dc, disabled ? m_crDisabledText : (hover ? m_crHoverText : m_crText));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, text, text.GetLength(), &centred, DT_CENTER);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
    if (oldFont)
        ::SelectObject(dc, oldFont);
}

bool CColorButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_MOUSEMOVE:
        // Leave tracking is requested once per entry; if TrackMouseEvent fails, hover stays off
        // and the next move tries again.
        if (m_bHoverEnabled && !m_bTracking) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
            if (::TrackMouseEvent(&track)) {
                m_bTracking = 1;
                m_bHover = TRUE;
                Invalidate();
            }
        }
        // The move still reaches the default procedure.
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_MOUSELEAVE:
        // Tracking ends with the leave message, so the next move into the button requests it
        // again.
        m_bTracking = 0;
        m_bHover = FALSE;
        Invalidate();
        result = 0;
        return true;
    }
    return CButton::OnMessage(message, wParam, lParam, result);
}
