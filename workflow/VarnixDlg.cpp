#include "workflow/VarnixDlg.h"
#include "app/VarnixApp.h"
#include "resources/resource.h"

CVarnixDlg::CVarnixDlg() : CDialogEx(IDD_VARNIX_DIALOG)
{
}

BOOL CVarnixDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The template is visible from the start, so it is placed here rather than centred.
    MoveWindow(0, 0, 920, 580);
    return TRUE;
}

bool CVarnixDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == g_uInstanceMessage) {
        result = OnActivateInstance();
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

LRESULT CVarnixDlg::OnActivateInstance()
{
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    SetForegroundWindow();
    return g_uInstanceMessage;
}
