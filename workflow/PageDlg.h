#pragma once
// A page of the main window: a child dialog on an empty template of its own. Neither Esc nor
// Enter may end it, and the dialog manager's IDOK/IDCANCEL must not hide it.
#include "classlib/CDialogEx.h"
#include "workflow/PrivateMessages.h"

class CPageDlg : public CDialogEx {
public:
    explicit CPageDlg(UINT nIDTemplate) : CDialogEx(nIDTemplate) {}

    BOOL PreTranslateMessage(MSG* pMsg) override { return IsSwallowedDialogKey(pMsg); }
    void OnOK() override {}
    void OnCancel() override {}

protected:
    // The main window, which every page talks to.
    HWND MainWindow() const { return GetParent(); }
};
