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

    // A page whose job keeps its mode busy answers these: the main window asks before it
    // switches away from the mode or closes the program.
    virtual bool IsBusy() const { return false; }
    // Ends the page's job when the user closes the program.
    virtual void StopWork() {}

protected:
    // The main window, which every page talks to.
    HWND MainWindow() const { return GetParent(); }
};
