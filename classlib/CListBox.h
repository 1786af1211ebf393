/*
 * Wraps a list box window, sending its messages to m_hWnd through Send. Send narrows the LRESULT
 * to int, so LB_ERR comes back as -1. Owner-draw requests reflected from the parent are routed to
 * the virtual DrawItem and MeasureItem.
 */
#pragma once
// A list box; owner-drawn rows are measured and drawn by MeasureItem and DrawItem, which the
// parent's WM_MEASUREITEM and WM_DRAWITEM reach through reflection.
#include "classlib/CWnd.h"

class CListBox : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CreateEx(0, L"LISTBOX", L"", style, rect, pParentWnd, nID);
    }

    int AddString(LPCWSTR text) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    int DeleteString(UINT index) { return Send(LB_DELETESTRING, index, 0); }
    void ResetContent() { Send(LB_RESETCONTENT, 0, 0); }
    int GetCount() const { return Send(LB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return Send(LB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return Send(LB_SETCURSEL, index, 0); }
    int GetTextLen(int index) const { return Send(LB_GETTEXTLEN, index, 0); }
    int GetText(int index, CString& text) const
    {
        // A negative length (LB_ERR for a bad index) empties the text and is returned as it is.
        const int length = GetTextLen(index);
        if (length < 0) {
            text.Empty();
            return length;
        }
        // The buffer has length + 1 slots so the control can write its terminator; ReleaseBuffer
        // takes the count copied, or 0 on error.
        const int got = Send(LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
        text.ReleaseBuffer(got < 0 ? 0 : got);
        return got;
    }
    // Item data bypasses Send so that a pointer-sized value is not cut down to int.
    DWORD_PTR GetItemData(int index) const { return ::SendMessageW(m_hWnd, LB_GETITEMDATA, index, 0); }
    int SetItemData(int index, DWORD_PTR data) { return Send(LB_SETITEMDATA, index, static_cast<LPARAM>(data)); }

    // The default DrawItem and MeasureItem do nothing; a subclass overrides them for owner-drawn
    // rows.
    virtual void DrawItem(LPDRAWITEMSTRUCT item) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT item) {}

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // Reflected messages arrive offset by WM_REFLECT_BASE. They are handled here and answered
        // TRUE; every other message goes on to CWnd.
        switch (message) {
        case WM_REFLECT_BASE + WM_DRAWITEM:
            DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            result = TRUE;
            return true;
        case WM_REFLECT_BASE + WM_MEASUREITEM:
            MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            result = TRUE;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }

private:
    int Send(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        return static_cast<int>(::SendMessageW(m_hWnd, message, wParam, lParam));
    }
};
