/*
 * An edit control wrapper: Create makes a window of class EDIT with empty text, and each other
 * method sends one or two messages to m_hWnd, so all of them need the window to exist first.
 */
#pragma once
// An edit control.
#include "classlib/CWnd.h"

class CEdit : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CreateEx(0, L"EDIT", L"", style, rect, pParentWnd, nID);
    }

    // Unless bNoScroll is set, the caret is scrolled into view after the selection changes, so the
    // new selection is visible.
    void SetSel(int start, int end, BOOL bNoScroll = FALSE)
    {
        ::SendMessageW(m_hWnd, EM_SETSEL, start, end);
        if (!bNoScroll)
            ::SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
    }
    void ReplaceSel(LPCWSTR text, BOOL bCanUndo = FALSE)
    {
        ::SendMessageW(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(text));
    }
    void LimitText(int nChars = 0) { ::SendMessageW(m_hWnd, EM_LIMITTEXT, nChars, 0); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE)
    {
        return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETREADONLY, bReadOnly, 0));
    }
};
