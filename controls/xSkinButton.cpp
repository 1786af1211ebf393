/*
 * Makes an owner-drawn button keep its own check, hover and held flags and turn them into one of
 * four skin images. PreSubclassWindow fixes the kind from the style. OnMessage updates the flags
 * from mouse, key and check messages and invalidates the button. DrawItem feeds the flags to
 * ChooseSkinButtonFace and draws the chosen picture. Checking a radio button posts
 * WM_SKIN_RADIO_UNCHECK to the other items of its dialog group.
 */
#include "controls/xSkinButton.h"
#include <windowsx.h>

namespace {
// The radio buttons that share a dialog group with this one: the run of siblings from the
// item with WS_GROUP up to the next such item. Hidden and disabled items belong to it too.
template <typename Visit>
void ForOtherGroupItems(HWND button, Visit visit)
{
    HWND first = button;
    // The walk goes back to the group's first item, or to the first sibling when no earlier item
    // carries WS_GROUP.
    while (!(::GetWindowLongPtrW(first, GWL_STYLE) & WS_GROUP)) {
        HWND previous = ::GetWindow(first, GW_HWNDPREV);
        if (!previous)
            break;
        first = previous;
    }
    for (HWND item = first; item; item = ::GetWindow(item, GW_HWNDNEXT)) {
        // The next WS_GROUP item starts another group and ends the walk.
        if (item != first && (::GetWindowLongPtrW(item, GWL_STYLE) & WS_GROUP))
            break;
        if (item != button)
            visit(item);
    }
}
}  // namespace

void CxSkinButton::SetSkin(const CString& normal, const CString& pressed, const CString& hover,
                           const CString& disabled)
{
    // SetName deletes the decoded images, so the pointer kept from the last drawing must not be
    // used after this.
    m_pCurrent = nullptr;
    m_normal.SetName(normal);
    m_pressed.SetName(pressed);
    m_hover.SetName(hover);
    m_disabled.SetName(disabled);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CxSkinButton::SetToolTipText(LPCWSTR text)
{
    m_tooltip.SetText(this, text);
}

BOOL CxSkinButton::PreTranslateMessage(MSG* pMsg)
{
    m_tooltip.Relay(this, pMsg);
    return CButton::PreTranslateMessage(pMsg);
}

void CxSkinButton::PreSubclassWindow()
{
    const DWORD style = GetStyle();
    // Check box is tested before radio button, so a style whose low bits are 11 counts as a check
    // box.
    if ((style & 3) == 3) {
        m_nKind = kSkinCheckBox;
        m_bCheckOrRadio = TRUE;
    } else if ((style & 9) == 9) {
        m_nKind = kSkinRadioButton;
        m_bCheckOrRadio = TRUE;
    } else {
        m_nKind = kSkinPushButton;
    }
    CButton::PreSubclassWindow();
    // Set after the base class has subclassed the window, so that the button sends DrawItem for
    // every paint.
    ModifyStyle(0, BS_OWNERDRAW);
}

bool CxSkinButton::IsCursorOverButton(POINT screenPoint) const
{
    return ::WindowFromPoint(screenPoint) == m_hWnd;
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    // While the mouse is held, the pushed state follows the cursor: a paint whose pushed state
    // disagrees only corrects it, and the repaint that follows draws the face.
    if (m_bHeld) {
        POINT cursor;
        if (::GetCapture() == m_hWnd && ::GetCursorPos(&cursor)) {
            const bool over = IsCursorOverButton(cursor);
            const bool pushed = (GetState() & BST_PUSHED) != 0;
            // The state change repaints the button.
            if (!over && pushed) {
                SetState(FALSE);
                return;
            }
            if (over && !pushed) {
                SetState(TRUE);
                return;
            }
        }
    }
    // The tooltip is switched off during the drawing and switched back on at the end.
    const bool pauseTip = m_tooltip.m_hWnd && m_tooltip.GetToolCount() > 0;
    if (pauseTip)
        m_tooltip.Activate(FALSE);

    HDC dc = item->hDC;
    RECT rect = item->rcItem;
    ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));

    const SkinButtonState state = {m_nKind, (item->itemState & ODS_DISABLED) != 0, m_bChecked != 0,
                                   (item->itemState & ODS_SELECTED) != 0, m_bHover != 0, m_hover.Exists(),
                                   m_disabled.Exists()};
    const SkinButtonFace face = ChooseSkinButtonFace(state);
    // The frame takes the outer pixel, and the image is drawn one pixel smaller on each side.
    if (face.focusFrame) {
        HPEN pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        ::RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 5, 5);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
        ::InflateRect(&rect, -1, -1);
    }
    switch (face.image) {
    case SkinImageSlot::Normal: m_pCurrent = m_normal.Get(); break;
    case SkinImageSlot::Pressed: m_pCurrent = m_pressed.Get(); break;
    case SkinImageSlot::Hover: m_pCurrent = m_hover.Get(); break;
    case SkinImageSlot::Disabled: m_pCurrent = m_disabled.Get(); break;
    }
    if (m_pCurrent) {
        Gdiplus::Graphics graphics(dc);
        graphics.DrawImage(m_pCurrent, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                           static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
    }
    if (pauseTip)
        m_tooltip.Activate(TRUE);
}

bool CxSkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_LBUTTONDOWN:
        // Hover tracking is cancelled on a press, and the hover flag is cleared only if the cancel
        // succeeds.
        if (m_bHover) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
            if (::TrackMouseEvent(&track))
                m_bHover = 0;
        }
        result = DefWindowProc(message, wParam, lParam);
        // Held is set after the default handling of the press.
        m_bHeld = 1;
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp(point);
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(point);
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_LBUTTONDBLCLK:
        // A quick second click counts as a click.
        result = SendMessage(WM_LBUTTONDOWN, wParam, lParam);
        return true;
    case WM_KILLFOCUS:
        // Losing focus while holding the mouse ends the hold, so the button does not stay pushed.
        if (::GetCapture() == m_hWnd) {
            ::ReleaseCapture();
            m_bHeld = 0;
        }
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        result = DefWindowProc(message, wParam, lParam);
        return true;
    case WM_MOUSELEAVE:
        // Cleared so that the next WM_MOUSEMOVE asks for leave tracking again.
        m_bHover = 0;
        Invalidate();
        result = 0;
        return true;
    case WM_SKIN_RADIO_UNCHECK:
        if (m_bChecked) {
            m_bChecked = 0;
            Invalidate();
        }
        result = 0;
        return true;
    // The check state lives only in m_bChecked; the default button handling never sees it.
    case BM_SETCHECK:
        OnSetCheck(wParam);
        result = 0;
        return true;
    case BM_GETCHECK:
        result = m_bChecked;
        return true;
    }
    return CButton::OnMessage(message, wParam, lParam, result);
}

void CxSkinButton::OnMouseMove(POINT point)
{
    // While held, only the pushed state follows the cursor, and hover is not tracked.
    if (m_bHeld && ::GetCapture() == m_hWnd) {
        POINT screen = point;
        ClientToScreen(&screen);
        const bool over = IsCursorOverButton(screen);
        const bool pushed = (GetState() & BST_PUSHED) != 0;
        if (pushed != over) {
            SetState(over);
            Invalidate();
        }
        return;
    }
    // Only the first move after entering asks for WM_MOUSELEAVE; hover is set only if that request
    // succeeds.
    if (!m_bHover) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&track)) {
            m_bHover = 1;
            Invalidate();
        }
    }
}

void CxSkinButton::OnLButtonUp(POINT point)
{
    // A check box toggles and a radio button becomes checked, but only when the mouse is released
    // over the button.
    if (m_bCheckOrRadio) {
        POINT screen = point;
        ClientToScreen(&screen);
        // The parent's click handler, which the default handling calls, sees the new state.
        if (IsCursorOverButton(screen))
            SendMessage(BM_SETCHECK, m_nKind == kSkinCheckBox ? !m_bChecked : TRUE);
    }
    m_bHeld = 0;
}

void CxSkinButton::OnKeyDown(UINT key)
{
    if (key != VK_SPACE)
        return;
    // Space toggles a check box and checks a radio button; push buttons ignore it here.
    if (m_nKind == kSkinCheckBox)
        SendMessage(BM_SETCHECK, !m_bChecked);
    else if (m_nKind == kSkinRadioButton)
        SendMessage(BM_SETCHECK, TRUE);
}

void CxSkinButton::OnSetCheck(WPARAM check)
{
    // A push button never keeps a check, so BM_SETCHECK with any value leaves it at 0.
    m_bChecked = (check != 0 && m_nKind != kSkinPushButton) ? 1 : 0;
    if (m_bChecked && m_nKind == kSkinRadioButton)
        ForOtherGroupItems(m_hWnd, [](HWND item) { ::PostMessageW(item, WM_SKIN_RADIO_UNCHECK, 0, 0); });
    Invalidate();
}
