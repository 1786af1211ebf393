/*
 * Creates a STATIC window through CWnd::CreateEx and turns the reflected draw request of an
 * owner-drawn static into a DrawItem call.
 */
#pragma once
// A static control; with SS_OWNERDRAW it draws itself in DrawItem (reflected WM_DRAWITEM).
#include "classlib/CWnd.h"

class CStatic : public CWnd {
public:
    virtual BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF)
    {
        return CreateEx(0, L"STATIC", text, style, rect, pParentWnd, nID);
    }

    virtual void DrawItem(LPDRAWITEMSTRUCT item) {}

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // The reflected draw message is answered TRUE and stops here; everything else goes on to
        // CWnd.
        if (message == WM_REFLECT_BASE + WM_DRAWITEM) {
            DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            result = TRUE;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};
