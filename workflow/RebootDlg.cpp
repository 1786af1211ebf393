/*
 * Runs the final wizard step on a worker thread. RunRebootTask checks the chosen image, backs up
 * each user folder the main window says to keep and asks the user when copies failed. It then
 * claims the boot-entry state, adds the PE boot entry, writes the marker and task file and asks
 * the main window to restart. One atomic task state decides between RequestStop and
 * BeginBootEntry, so a close either stops the worker before the boot entry or lets it finish. The
 * animation is switched through WM_PAGE_GIF, handled on the page's own thread.
 */
#include "workflow/RebootDlg.h"
#include <process.h>
#include <shlobj.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "app/util/UserFolders.h"
#include "classlib/SystemErrorText.h"
#include "controls/MyMessageBox.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"
#include "resources/resource.h"
#include "workflow/AutoTaskFile.h"
#include "workflow/PagePaint.h"
#include "workflow/ThreadJoin.h"
#include "workflow/VerificationPaths.h"

namespace {
// Messages of the page to itself: the animation's timer belongs to the page's own thread.
constexpr UINT WM_PAGE_GIF = WM_APP + 1;   // wParam 1 play, 0 stop, 2 stop and hide (the step failed)

// The table's index is the wParam of WM_QUERY_BACKUP_CHOICE (0 desktop, 1 documents, 2
// favourites); backupFolder is appended to the user backup folder.
struct KeptFolder {
    int csidl;
    LPCWSTR name;
    LPCWSTR backupFolder;
};
const KeptFolder kKeptFolders[] = {
    {CSIDL_DESKTOPDIRECTORY, L"我的桌面", L"\\我的桌面备份"},
    {CSIDL_PERSONAL, L"我的文档", L"\\我的文档备份"},
    {CSIDL_FAVORITES, L"收藏夹", L"\\我的收藏夹备份"},
};
}  // namespace

CRebootDlg::CRebootDlg() : CPageDlg(IDD_REBOOT_PAGE)
{
}

// When the boot entry has already begun the stop is refused, and the join waits for the worker to
// finish the task.
CRebootDlg::~CRebootDlg()
{
    RequestStop();
    JoinWorkerThread(m_hRebootThread);
}

BOOL CRebootDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    m_gifLoading.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {500, 180, 580, 260}, this, static_cast<UINT>(-1));
    m_gifLoading.Load(L"res/rebootloading.gif");
    CreateWizardStepBar(*this, m_stepBar, m_nStep);
    m_txtStatus.Create(L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, {340, 300, 740, 320}, this, kStatusId);
    LOGFONTW font = {};
    font.lfHeight = -14;
    font.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpyW(font.lfFaceName, L"微软雅黑");
    m_txtStatus.SetFontIndirect(font);
    m_txtStatus.SetTextColor(RGB(51, 51, 51));
    m_txtStatus.SetTransparent(TRUE);
    return TRUE;
}

bool CRebootDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    case WM_PAGE_GIF:
        // 1 plays; 0 stops; 2 stops and hides the spinner after a failure.
        if (wParam == 1) {
            m_gifLoading.Play();
        } else {
            m_gifLoading.Stop();
            // A still spinner would read as work going on.
            if (wParam == 2)
                m_gifLoading.ShowWindow(SW_HIDE);
        }
        result = 0;
        return true;
    }
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

void CRebootDlg::OnPaint()
{
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) { PaintWizardPageBackground(dc, client); });
}

// The text is kept even without a window, for GetStatusText; the area under the transparent
// control is repainted so the old text goes.
void CRebootDlg::SetStatus(const CString& text)
{
    m_strStatus = text;
    if (!m_txtStatus.m_hWnd)
        return;
    m_txtStatus.SetWindowText(text);
    RECT rect;
    m_txtStatus.GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    ::RedrawWindow(m_hWnd, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// No window, no message: the worker can still run its steps.
void CRebootDlg::SetAnimation(bool playing)
{
    if (m_hWnd)
        SendMessage(WM_PAGE_GIF, playing ? 1 : 0);
}

void CRebootDlg::ShowFailure(const CString& text)
{
    if (m_hWnd)
        SendMessage(WM_PAGE_GIF, 2);
    SetStatus(text);
}

// The exchange succeeds only from kCopying; on failure it loads the current state, so a repeated
// stop still returns TRUE while kAddingBootEntry returns FALSE. m_bStopWalk also lets the folder
// walk end early.
BOOL CRebootDlg::RequestStop()
{
    int state = kCopying;
    if (!m_nTaskState.compare_exchange_strong(state, kStopRequested) && state != kStopRequested)
        return FALSE;
    m_bStopWalk = true;
    return TRUE;
}

// Succeeds only from kCopying: after that, RequestStop can no longer win.
bool CRebootDlg::BeginBootEntry()
{
    int state = kCopying;
    return m_nTaskState.compare_exchange_strong(state, kAddingBootEntry);
}

// Any answer but IDYES, including closing the box, stops the install with the failure shown.
bool CRebootDlg::ConfirmLostFiles(int failedCopies)
{
    CString question;
    question.Format(L"有%d个用户文件备份失败,重装后这些文件将丢失,确定要继续安装吗?", failedCopies);
    // No countdown: only the user's own yes gives up their files (a closed box is a no).
    if (ShowMyMessageBox(question, MB_ICONQUESTION | MB_YESNO) == IDYES) {
        g_MyLog.Log(1, L"%d user file(s) were not backed up; the user goes on with the install", failedCopies);
        return true;
    }
    g_MyLog.Log(1, L"%d user file(s) were not backed up; the user stopped the install: no boot entry, no task file, "
                   L"no restart", failedCopies);
    CString status;
    status.Format(L"安装已停止,%d个用户文件备份失败", failedCopies);
    ShowFailure(status);
    return false;
}

unsigned __stdcall CRebootDlg::RebootThreadProc(void* page)
{
    static_cast<CRebootDlg*>(page)->RunRebootTask();
    return 0;
}

void CRebootDlg::StartWorker()
{
    m_hRebootThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, RebootThreadProc, this, 0, nullptr));
}

// Each file's path has the source text removed to give its place in the tree: source C:\A and file
// C:\A\x\y.txt give \x\y.txt, copied to target\x\y.txt. The progress reads 1-based, such as 3/10.
// Files skipped after a stop are not counted as failed, and the failure summary is shown only when
// no stop came.
int CRebootDlg::BackupFolder(const CString& source, const CString& target, const CString& name)
{
    SetStatus(L"开始备份" + name + L",正在搜集信息...");
    CFilePathInfoArray files;
    FindFilesRecursive(source, files, &m_bStopWalk);
    const int count = static_cast<int>(files.GetSize());
    int failed = 0;
    for (int i = 0; i < count && !StopRequested(); ++i) {
        CString relative = files[i].strFilePath;
        relative.Replace(source, L"");
        CString progress;
        progress.Format(L"%d/%d", i + 1, count);
        SetStatus(L"正在备份" + name + L",当前进度" + progress);
        const int result = CopyFileToPath(files[i].strFilePath, target + relative, FALSE);
        if (result != kTransferDone) {
            ++failed;
            g_MyLog.Log(1, L"备份%s: %s could not be copied (%d, %s)", name.GetString(),
                        files[i].strFilePath.GetString(), result, SystemErrorText(::GetLastError()).GetString());
        }
    }
    if (failed && !StopRequested()) {
        CString text;
        text.Format(L"%s备份完成,%d个文件备份失败", name.GetString(), failed);
        SetStatus(text);
    }
    g_MyLog.Log(1, L"备份%s: %d file(s), %d failed", name.GetString(), count, failed);
    return failed;
}

void CRebootDlg::RunRebootTask()
{
    CVarnixApp& app = theApp;
    SetAnimation(true);
    // An index outside the image list ends the task before anything is copied.
    if (app.m_nSelectedOs < 0 || app.m_nSelectedOs >= app.m_arrOsImages.GetSize()) {
        g_MyLog.Log(1, L"no chosen image (%d); nothing prepared", app.m_nSelectedOs);
        ShowFailure(L"未选择系统,无法继续安装");
        return;
    }

    int failedCopies = 0;
    // The main window answers non-zero for each folder to keep; a folder whose path cannot be read
    // is skipped without counting failures.
    for (int number = 0; number < 3 && !StopRequested(); ++number) {
        if (!::SendMessageW(MainWindow(), WM_QUERY_BACKUP_CHOICE, number, 0))
            continue;
        CString folder;
        if (!GetUserFolderPath(kKeptFolders[number].csidl, folder)) {
            g_MyLog.Log(1, L"备份%s: the folder's path cannot be read", kKeptFolders[number].name);
            continue;
        }
        failedCopies += BackupFolder(folder, app.m_strUserBackupDir + kKeptFolders[number].backupFolder, kKeptFolders[number].name);
    }
    if (failedCopies > 0 && !StopRequested() && !ConfirmLostFiles(failedCopies))
        return;
    // False only when a stop came first; the task ends quietly with no boot entry.
    if (!BeginBootEntry()) {
        g_MyLog.Log(1, L"the program is closing: the install stops before the PE boot entry");
        return;
    }

    SetStatus(L"正在添加PE引导");
    app.WritePeNameInfo();
    BOOL bootEntryAdded = FALSE;
    // The PE record index and the disk manager are checked first; HasPeImagePath after the set
    // makes a record with no usable local path fail.
    if (app.m_nPeIndex >= 0 && app.m_nPeIndex < app.m_arrPeRecords.GetSize() && app.m_pDiskManager) {
        SetPeImagePath(GetLocalFilePath(app.m_arrPeRecords[app.m_nPeIndex]));
        bootEntryAdded = HasPeImagePath() && app.m_pDiskManager->AddPeBootEntries(0);
    }
    // Restarting without the entry would start the old Windows, or a machine that cannot boot
    // the installer: the user is told and nothing restarts.
    if (!bootEntryAdded) {
        g_MyLog.Log(1, L"the PE boot entry could not be added; no task file, no restart");
        ShowFailure(L"添加PE引导失败,无法继续安装,请查看日志");
        return;
    }

    SetStatus(L"正在生成自动化任务配制文件");
    // The marker goes on the system drive before the task file is written; a task-file failure
    // still leaves the boot entry in place but restarts nothing.
    CreateEmptyMarkerFile(SystemDriveMarkerPath(app.m_strSystemDrive));
    const COnlinefileinfo& image = app.m_arrOsImages[app.m_nSelectedOs];
    AutoTaskValues values;
    values.autoValue = app.m_strTaskAuto;
    values.image = image.fileName;
    values.index.Format(L"%d", image.index);
    if (!WriteSetupTaskFile(app.m_strDownloadDir + L"\\" + app.m_strTaskFileName, app.m_strPersonalKey, values)) {
        ShowFailure(L"生成自动化任务配制文件失败,无法继续安装,请查看日志");
        return;
    }

    // The count of lost files stays visible while the restart waits.
    if (failedCopies) {
        CString text;
        text.Format(L"任务完成,等待重启(%d个用户文件备份失败)", failedCopies);
        SetStatus(text);
    } else {
        SetStatus(L"任务完成,等待重启");
    }
    SetAnimation(false);
    g_MyLog.Log(1, L"task file written; restarting into the installer");
    ::SendMessageW(MainWindow(), WM_REBOOT_AND_CLOSE, 0, 0);
}
