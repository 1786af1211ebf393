/*
 * An edit control whose colours and font the program sets. The setters store the value and redraw;
 * the font setters build an owned font and hand it to the control. The colours take effect when
 * the parent's colour notifications are reflected back here. Enter goes to the parent as
 * WM_ADVANCED_EDIT_ENTER instead.
 */
#include "controls/AdvancedEdit.h"
#include "controls/OwnedFont.h"

void CAdvancedEdit::SetTextColor(COLORREF color)
{
    m_crText = color;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CAdvancedEdit::SetBkColor(COLORREF color)
{
    m_crBk = color;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CAdvancedEdit::FontChanged(BOOL bRedraw)
{
    if (!m_hWnd)
        return;
    // With no font of its own, WM_SETFONT gets null, which returns the control to the system font.
    SetFont(m_pFont ? m_pFont->GetSafeHandle() : nullptr, bRedraw);
    if (bRedraw)
        Invalidate();
}

void CAdvancedEdit::SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFont(pointSizeTenths, face); });
    FontChanged(bRedraw);
}

void CAdvancedEdit::SetFontPointIndirect(const LOGFONTW& logFont, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFontIndirect(&logFont); });
    FontChanged(bRedraw);
}

void CAdvancedEdit::SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreateFontIndirect(&logFont); });
    FontChanged(bRedraw);
}

BOOL CAdvancedEdit::PreTranslateMessage(MSG* pMsg)
{
    // This catches only Enter pressed in this control itself; without a parent, the key goes on to
    // the edit as usual.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd) {
        if (HWND parent = GetParent()) {
            ::PostMessageW(parent, WM_ADVANCED_EDIT_ENTER, GetDlgCtrlID(), 0);
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(pMsg);
}

bool CAdvancedEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_REFLECT_BASE + WM_CTLCOLOREDIT:
    case WM_REFLECT_BASE + WM_CTLCOLORSTATIC: {   // read-only or disabled
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, m_nBkMode == 1 ? TRANSPARENT : OPAQUE);
        ::SetTextColor(dc, m_crText);
        // The brush is built on each colour message from the current background colour. Its handle
        // is the answer that paints the edit's background.
        m_brushBk.CreateSolidBrush(m_crBk);
        result = reinterpret_cast<LRESULT>(m_brushBk.GetSafeHandle());
        return true;
    }
    }
    return CEdit::OnMessage(message, wParam, lParam, result);
}
