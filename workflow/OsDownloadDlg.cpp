#include "workflow/OsDownloadDlg.h"
#include "resources/resource.h"
#include "workflow/ThreadJoin.h"

COsDownloadDlg::COsDownloadDlg() : CPageDlg(IDD_OSDOWNLOAD_PAGE)
{
}

COsDownloadDlg::~COsDownloadDlg()
{
    StopDownload();
    JoinWorkerThread(m_hPrepareThread);
}

BOOL COsDownloadDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    // Its text and target are the main window's (the download folder, once it is chosen).
    m_linkDownloadDir.Create(L"", WS_CHILD | WS_VISIBLE, {311, 250, 386, 270}, this, 10152);
    LOGFONTW font = {};
    font.lfHeight = -12;
    ::lstrcpyW(font.lfFaceName, L"微软雅黑");
    m_linkDownloadDir.SetFontIndirect(font);
    return TRUE;
}

unsigned __stdcall COsDownloadDlg::PrepareThreadProc(void* page)
{
    static_cast<COsDownloadDlg*>(page)->PrepareTask();
    return 0;
}

void COsDownloadDlg::PrepareTask()
{
}

void COsDownloadDlg::StopDownload()
{
    m_nRunState = kIdle;
}
