#pragma once
// The tooltip of one control: made on first use, inactive until it has a text, one tool over
// the control's whole client area.
#include "classlib/CString.h"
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

    // Like SetText, but a tooltip not made yet is left for the pointer's first message to make
    // with this text: a window that only starts pays for no tooltip window.
    void SetTextOnFirstUse(CWnd* owner, LPCWSTR text)
    {
        if (!text)
            return;
        if (m_hWnd) {
            SetText(owner, text);
            return;
        }
        m_strWaitingText = text;
        m_bTextWaits = true;
    }

    // The control hands every message it sees to the tooltip, which shows and hides itself.
    // Only the pointer's messages mean anything to it, so the first of them makes it: a
    // control that is only painted never pays for a tooltip window.
    void Relay(CWnd* owner, MSG* pMsg)
    {
        if (!IsRelayedMessage(pMsg->message))
            return;
        CreateOnce(owner);
        if (m_bTextWaits) {
            m_bTextWaits = false;
            SetText(owner, m_strWaitingText);
        }
        if (m_hWnd)
            RelayEvent(pMsg);
    }

private:
    CString m_strWaitingText;
    bool m_bTextWaits = false;
};
