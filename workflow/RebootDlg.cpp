#include "workflow/RebootDlg.h"
#include "resources/resource.h"
#include "workflow/ThreadJoin.h"

CRebootDlg::CRebootDlg() : CPageDlg(IDD_REBOOT_PAGE)
{
}

CRebootDlg::~CRebootDlg()
{
    JoinWorkerThread(m_hRebootThread);
}

unsigned __stdcall CRebootDlg::RebootThreadProc(void* page)
{
    static_cast<CRebootDlg*>(page)->RunRebootTask();
    return 0;
}

void CRebootDlg::RunRebootTask()
{
}
