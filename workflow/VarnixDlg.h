#pragma once
// The program's main window.
#include "classlib/CDialogEx.h"

class CVarnixDlg : public CDialogEx {
public:
    CVarnixDlg();

    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // A second start of the program asks the running one to come forward.
    LRESULT OnActivateInstance();
};
