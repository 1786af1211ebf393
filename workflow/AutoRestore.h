#pragma once
// The unattended restore dialog of the "restore" command line.
#include "classlib/CDialogEx.h"

class CAutoRestore : public CDialogEx {
public:
    CAutoRestore();

    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};
