#pragma once
// A tooltip window owned by the control it explains; the control relays its mouse messages.
#include <windows.h>
#include <commctrl.h>
#include "classlib/CWnd.h"

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* pOwner, DWORD style = 0)
    {
        const RECT none = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
        return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | style,
                        none, pOwner, 0);
    }
    // A tool over a rectangle of the window, with its own id.
    BOOL AddTool(CWnd* pWnd, LPCWSTR text, const RECT* rect, UINT_PTR toolId)
    {
        TTTOOLINFOW info = ToolInfo(pWnd, toolId);
        if (rect)
            info.rect = *rect;
        info.lpszText = const_cast<LPWSTR>(text ? text : LPSTR_TEXTCALLBACKW);
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    }
    void UpdateTipText(LPCWSTR text, CWnd* pWnd, UINT_PTR toolId)
    {
        TTTOOLINFOW info = ToolInfo(pWnd, toolId);
        info.lpszText = const_cast<LPWSTR>(text);
        SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    int GetToolCount() const { return static_cast<int>(::SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate, 0); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    void RelayEvent(MSG* pMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }
    // The messages a tooltip acts on when they are relayed: the pointer's.
    static bool IsRelayedMessage(UINT message)
    {
        return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE;
    }

private:
    // The second version of the record: accepted by every version of the control.
    static TTTOOLINFOW ToolInfo(CWnd* pWnd, UINT_PTR toolId)
    {
        TTTOOLINFOW info = {};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
        info.uId = toolId;
        return info;
    }
};
