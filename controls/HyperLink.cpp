/*
 * Makes a static text act as a link: the reflected WM_CTLCOLORSTATIC paints it in the link, hover
 * or disabled colour, the reflected STN_CLICKED opens the link, and WM_SETCURSOR shows the hand.
 * Hover starts on the first mouse move, and a 100 ms timer polls the pointer until it leaves the
 * client area. PreTranslateMessage creates the tooltip window lazily from m_strToolTipShown, which
 * Create and SetURL keep up to date.
 */
#include "controls/HyperLink.h"
#include <shellapi.h>
#include "app/util/ShellUtil.h"
#include "controls/OwnedFont.h"

// The hand cursor is the shared system one, and the white brush is what CtlColor returns for the
// background.
CHyperLink::CHyperLink()
    : m_hHandCursor(::LoadCursorW(nullptr, IDC_HAND)), m_crDisabledText(::GetSysColor(COLOR_WINDOWTEXT))
{
    m_brushBk.CreateSolidBrush(RGB(255, 255, 255));
}

BOOL CHyperLink::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CStatic::Create(text, style, rect, pParentWnd, nID))
        return FALSE;
    // A freshly created link's tooltip shows its address until SetURL sets a tooltip text.
    m_strToolTipShown = m_strURL;
    return TRUE;
}

// The tooltip window is made when the pointer first comes: a page of links pays for none at
// its start. It shows what it would have shown had it been made with the link.
void CHyperLink::CreateToolTipOnce()
{
    if (m_tooltip.m_hWnd || !m_hWnd)
        return;
    m_tooltip.Create(this);
    RECT client;
    GetClientRect(&client);
    m_tooltip.AddTool(this, m_strToolTipShown, &client, 1);
}

BOOL CHyperLink::DestroyWindow()
{
    // The hover timer may still be running when the window goes.
    KillTimer(m_nTimerId);
    return CStatic::DestroyWindow();
}

void CHyperLink::SetURL(const CString& toolTipText, const CString& link, int openMode)
{
    m_strToolTip = toolTipText;
    m_strURL = link;
    m_nOpenMode = openMode;
    // Before the window exists only the fields change, and Create later makes the tooltip show the
    // address. Afterwards the tooltip text takes effect at once, in the tooltip window too if it
    // has been made.
    if (m_hWnd)
        m_strToolTipShown = m_strToolTip;
    if (m_hWnd && m_tooltip.m_hWnd)
        m_tooltip.UpdateTipText(m_strToolTip, this, 1);
}

void CHyperLink::SetLinkDisabled(BOOL bDisabled)
{
    m_bDisabled = bDisabled;
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::SetLinkColor(COLORREF color)
{
    m_crLink = color;
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::GotoURL(const CString& link)
{
    if (m_nOpenMode == kOpenWebAddress) {
        // Only http and https links reach the shell, quoted on the fallback's command line.
        OpenUrlInBrowser(link);
        return;
    }
    // A folder with a blank in its path must reach the file manager as one argument.
    const CString folder = L"\"" + link + L"\"";
    ::ShellExecuteW(nullptr, nullptr, L"explorer", folder, nullptr, SW_SHOW);
}

void CHyperLink::SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFont(pointSizeTenths, face); });
    // Only a redraw request with an existing window repaints; otherwise the new font shows at the
    // next paint.
    if (bRedraw && m_hWnd)
        Invalidate();
}

void CHyperLink::SetFontPointIndirect(const LOGFONTW& logFont)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreatePointFontIndirect(&logFont); });
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw)
{
    ReplaceOwnedFont(m_pFont, [&](CFont& font) { return font.CreateFontIndirect(&logFont); });
    if (bRedraw && m_hWnd)
        Invalidate();
}

void CHyperLink::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    ModifyStyle(0, SS_NOTIFY);   // so that clicks are reported
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg)
{
    // Only the pointer's messages are relayed, and the first of them creates the tooltip window.
    if (CToolTipCtrl::IsRelayedMessage(pMsg->message)) {
        CreateToolTipOnce();
        if (m_tooltip.m_hWnd)
            m_tooltip.RelayEvent(pMsg);
    }
    return CStatic::PreTranslateMessage(pMsg);
}

HBRUSH CHyperLink::CtlColor(HDC dc)
{
    ::SetTextColor(dc, m_bDisabled ? m_crDisabledText : (m_bHover ? m_crHover : m_crLink));
    // The text colour is chosen with disabled first, then hover, then the link colour, and the
    // text draws transparently over the white brush.
    if (m_pFont)
        ::SelectObject(dc, *m_pFont);
    ::SetBkMode(dc, TRANSPARENT);
    return m_brushBk;
}

void CHyperLink::OnMouseMove()
{
    // Later moves while hovering do nothing; only the timer decides when hover ends.
    if (m_bHover)
        return;
    m_bHover = TRUE;
    Invalidate(TRUE);
    SetTimer(m_nTimerId, 100);
}

void CHyperLink::OnHoverTimer()
{
    const DWORD position = ::GetMessagePos();
    // GetMessagePos packs screen coordinates into 16-bit halves; the casts keep negative positions
    // on monitors to the left of or above the primary one.
    POINT point = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    ScreenToClient(&point);
    RECT client;
    GetClientRect(&client);
    // While the pointer is inside, hover and the timer continue.
    if (::PtInRect(&client, point))
        return;
    m_bHover = FALSE;
    KillTimer(m_nTimerId);
    // The repaint covers the client area and ten pixels below it.
    client.bottom += 10;
    InvalidateRect(&client, TRUE);
}

void CHyperLink::OnClicked()
{
    if (m_bDisabled)
        return;
    // A click clears hover without repainting, and an empty address opens nothing.
    m_bHover = FALSE;
    if (!m_strURL.IsEmpty())
        GotoURL(m_strURL);
}

bool CHyperLink::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_REFLECT_BASE + WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(CtlColor(reinterpret_cast<HDC>(wParam)));
        return true;
    case WM_REFLECT_BASE + WM_COMMAND:
        if (HIWORD(wParam) != STN_CLICKED)
            break;
        OnClicked();
        result = 0;
        return true;
    case WM_SETCURSOR:
        // A disabled link sets no cursor and answers FALSE without calling the default procedure.
        if (m_bDisabled) {
            result = FALSE;
            return true;
        }
        ::SetCursor(m_hHandCursor);
        result = TRUE;
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove();
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_TIMER:
        // Every timer message is treated as the hover poll.
        OnHoverTimer();
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_ERASEBKGND:
        // Erasing is skipped, and TRUE reports it as done.
        result = TRUE;
        return true;
    }
    return CStatic::OnMessage(message, wParam, lParam, result);
}
