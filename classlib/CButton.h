/*
 * Wraps a standard BUTTON window. Check state and style are read and set by messages sent to the
 * control, and an owner-drawn subclass paints in DrawItem. That call arrives when the parent
 * reflects WM_DRAWITEM back as WM_REFLECT_BASE + WM_DRAWITEM.
 */
#pragma once
// A button control. An owner-drawn button draws itself in DrawItem, which its parent's
// WM_DRAWITEM reaches through reflection.
#include "classlib/CWnd.h"

class CButton : public CWnd {
public:
    virtual BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CreateEx(0, L"BUTTON", caption, style, rect, pParentWnd, nID);
    }

    int GetCheck() const { return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int nCheck) { ::SendMessageW(m_hWnd, BM_SETCHECK, nCheck, 0); }
    UINT GetState() const { return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetState(BOOL bHighlight) { ::SendMessageW(m_hWnd, BM_SETSTATE, bHighlight, 0); }
    // Keeps only the style's low byte, where the button-type bits sit.
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }

    // Draws nothing by default, so an owner-drawn button must override it.
    virtual void DrawItem(LPDRAWITEMSTRUCT item) {}

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // The reflected message is answered with TRUE. Every other message goes on to CWnd.
        if (message == WM_REFLECT_BASE + WM_DRAWITEM) {
            DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            result = TRUE;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};
