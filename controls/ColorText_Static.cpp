/*
 * Answers the reflected WM_CTLCOLORSTATIC of a static text with its own text colour, its font and
 * a background brush, or a null brush when the text is transparent. The setters change the fields
 * and repaint.
 */
#include "controls/ColorText_Static.h"
#include "controls/OwnedFont.h"

CColorText_Static::CColorText_Static()
{
    m_brushBk.CreateSolidBrush(m_crBk);
    m_brushDisabledBk.CreateSolidBrush(m_crDisabledBk);
}

// Setting a colour always turns transparency off and rebuilds both brushes.
void CColorText_Static::SetBkColor(COLORREF color)
{
    m_crBk = color;
    m_bOpaque = TRUE;
    m_brushBk.CreateSolidBrush(color);
    m_brushDisabledBk.CreateSolidBrush(m_crDisabledBk);
    if (m_hWnd)
        Invalidate();
}

void CColorText_Static::FontChanged(BOOL bRedraw)
{
    if (bRedraw && m_hWnd)
        Invalidate();
}

void CColorText_Static::SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFont(pointSizeTenths, face); });
    FontChanged(bRedraw);
}

void CColorText_Static::SetFontPointIndirect(const LOGFONTW& logFont)
{
    // Unlike the other font setters, this one always repaints.
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFontIndirect(&logFont); });
    FontChanged(TRUE);
}

void CColorText_Static::SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreateFontIndirect(&logFont); });
    FontChanged(bRedraw);
}

HBRUSH CColorText_Static::CtlColor(HDC dc)
{
    ::SetTextColor(dc, m_crText);
    if (m_pFont)
        ::SelectObject(dc, *m_pFont);
    // When transparent, the text draws with no background, and the null brush leaves the parent's
    // pixels.
    if (!m_bOpaque) {
        ::SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    // An opaque text uses the disabled brush while its window is disabled.
    return IsWindowEnabled() ? m_brushBk.GetSafeHandle() : m_brushDisabledBk.GetSafeHandle();
}

bool CColorText_Static::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_REFLECT_BASE + WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(CtlColor(reinterpret_cast<HDC>(wParam)));
        return true;
    }
    return CStatic::OnMessage(message, wParam, lParam, result);
}
