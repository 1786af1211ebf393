#pragma once
// The tooltip of one control: made on first use, inactive until it has a text, one tool over
// the control's whole client area.
#include "classlib/CToolTipCtrl.h"

class CControlToolTip : public CToolTipCtrl {
public:
    void CreateOnce(CWnd* owner)
    {
        if (m_hWnd || !owner->m_hWnd)
            return;
        Create(owner);
        Activate(FALSE);
        SetMaxTipWidth(400);
    }

    void SetText(CWnd* owner, LPCWSTR text)
    {
        if (!text)
            return;
        CreateOnce(owner);
        if (!m_hWnd)
            return;
        if (GetToolCount() == 0) {
            RECT client;
            owner->GetClientRect(&client);
            AddTool(owner, text, &client, 1);
        }
        UpdateTipText(text, owner, 1);
        Activate(TRUE);
    }

    // The control hands every message it sees to the tooltip, which shows and hides itself.
    // Only the pointer's messages mean anything to it, so the first of them makes it: a
    // control that is only painted never pays for a tooltip window.
    void Relay(CWnd* owner, MSG* pMsg)
    {
        const bool pointer = (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST) ||
                             pMsg->message == WM_NCMOUSEMOVE;
        if (!pointer)
            return;
        CreateOnce(owner);
        if (m_hWnd)
            RelayEvent(pMsg);
    }
};
