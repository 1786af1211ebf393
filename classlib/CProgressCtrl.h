/*
 * Wraps the common-controls progress bar, created through CWnd::CreateEx, and passes range and
 * position messages straight to the window.
 */
#pragma once
// The common progress bar.
#include <windows.h>
#include <commctrl.h>
#include "classlib/CWnd.h"

class CProgressCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CreateEx(0, PROGRESS_CLASSW, nullptr, style, rect, pParentWnd, nID);
    }
    // PBM_SETRANGE32 carries full int limits in wParam and lParam, unlike the 16-bit pair of
    // PBM_SETRANGE.
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, lower, upper); }
    void GetRange(int& lower, int& upper) const
    {
        PBRANGE range = {};
        ::SendMessageW(m_hWnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        lower = range.iLow;
        upper = range.iHigh;
    }
    // The control answers with the previous position.
    int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, position, 0)); }
    int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
};
