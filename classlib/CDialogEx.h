#pragma once
// A dialog made from a template: run modally with DoModal (our own loop, so that
// PreTranslateMessage sees every message first) or created as a child page with Create.
// The dialog window goes through the same OnMessage dispatch as every other window; what no
// class handles gets the dialog manager's own handling.
#include "classlib/CWnd.h"

class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParent = nullptr);

    // Runs the dialog until EndDialog; returns its result, or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    // Creates the dialog without a modal loop (pages inside another window).
    BOOL Create(UINT nIDTemplate, CWnd* pParent = nullptr);
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    BOOL SetDlgItemText(int nID, LPCWSTR text) { return ::SetDlgItemTextW(m_hWnd, nID, text); }
    UINT IsDlgButtonChecked(int nID) const { return ::IsDlgButtonChecked(m_hWnd, nID); }
    void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(HWND hOwner);
    LRESULT HandleInitDialog();
    HWND FindModalOwner() const;
    bool PreTranslateChain(MSG* pMsg);
    void RunModalLoop();

    bool m_bModal = false;
    bool m_bEnded = false;
    bool m_bTemplateVisible = false;
    INT_PTR m_nModalResult = -1;
};
