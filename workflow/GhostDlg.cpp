#include "workflow/GhostDlg.h"
#include "resources/resource.h"

CGhostDlg::CGhostDlg() : CPageDlg(IDD_GHOST_PAGE)
{
}

void CGhostDlg::SetDefaultBackupPath()
{
}

void CGhostDlg::StopDownload()
{
}
