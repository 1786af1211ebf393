#include "workflow/AutoRestore.h"
#include "app/MyLog.h"
#include "resources/resource.h"

namespace {
// Posted by the restore worker when it is done: wParam 0 ends with OK, else with Cancel.
const UINT WM_RESTORE_TASK_END = WM_USER + 110;
}

CAutoRestore::CAutoRestore() : CDialogEx(IDD_AUTO_RESTORE)
{
}

BOOL CAutoRestore::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The restore worker is not part of the program yet: end as it does when it finds nothing.
    g_MyLog.Log(1, L"restore: the unattended restore is not available in this build");
    PostMessage(WM_RESTORE_TASK_END, 1, 0);
    return TRUE;
}

bool CAutoRestore::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_RESTORE_TASK_END) {
        EndDialog(wParam == 0 ? IDOK : IDCANCEL);
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}
