/*
 * Gives a standard radio button its own font, text colour and background, and relays messages to
 * its tooltip. Each font setter replaces the owned font and, once the window exists, hands it to
 * the button. The reflected colour messages set a transparent text background and return one brush
 * that all instances share.
 */
#include "controls/MyRadioButton.h"
#include "controls/OwnedFont.h"

namespace {
// Made once, from the first radio button that paints, and kept for the whole run.
HBRUSH g_sharedRadioBrush = nullptr;
}

CMyRadioButton::CMyRadioButton() : m_crText(::GetSysColor(COLOR_WINDOWTEXT)), m_crBk(::GetSysColor(COLOR_BTNFACE))
{
}

void CMyRadioButton::SetFontPoint(int points, LPCWSTR face, BOOL bold, BOOL italic)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return MakeStyledPointFont(font, points, face, bold, italic); });
    // Before the window exists, the new font is only kept in m_pFont.
    if (m_hWnd)
        SetFont(m_pFont ? m_pFont->GetSafeHandle() : nullptr, TRUE);
}

void CMyRadioButton::SetFontHeight(int height, LPCWSTR face, BOOL bold, BOOL italic)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return MakeStyledHeightFont(font, height, face, bold, italic); });
    if (m_hWnd)
        SetFont(m_pFont ? m_pFont->GetSafeHandle() : nullptr, TRUE);
}

void CMyRadioButton::SetLogFont(const LOGFONTW& logFont)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreateFontIndirect(&logFont); });
    if (m_hWnd) {
        SetFont(m_pFont ? m_pFont->GetSafeHandle() : nullptr, TRUE);
        // SetLogFont also invalidates the button; the other two setters rely on SetFont's redraw
        // flag.
        Invalidate();
    }
}

BOOL CMyRadioButton::PreTranslateMessage(MSG* pMsg)
{
    m_tooltip.Relay(this, pMsg);
    return CButton::PreTranslateMessage(pMsg);
}

bool CMyRadioButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_REFLECT_BASE + WM_CTLCOLORSTATIC:
    case WM_REFLECT_BASE + WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, m_crText);
        // The brush is made with the m_crBk of whichever button gets the first colour message; a
        // later SetBkColor does not change it.
        if (!g_sharedRadioBrush)
            g_sharedRadioBrush = ::CreateSolidBrush(m_crBk);
        // The brush returned from the colour message is what the button fills its background with.
        result = reinterpret_cast<LRESULT>(g_sharedRadioBrush);
        return true;
    }
    }
    return CButton::OnMessage(message, wParam, lParam, result);
}
