// The backup and restore page: its controls, the choice of format and paths, and its states.
// The preparation, the downloads and the finishing work are in GhostTask.cpp.
#include "workflow/GhostDlg.h"
#include <process.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <cstdlib>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "classlib/CFileDialog.h"
#include "controls/MyMessageBox.h"
#include "controls/SkinImage.h"
#include "resources/resource.h"
#include "workflow/BackupImagePaths.h"
#include "workflow/PagePaint.h"
#include "workflow/RestoreArguments.h"
#include "workflow/ThreadJoin.h"
#include "workflow/WizardStepBar.h"

namespace {
// kPathColor is the text colour of a real path; kHintColor is the lighter colour the restore box
// uses while it still shows kRestoreHint.
const COLORREF kPathColor = 0x515151;
const COLORREF kHintColor = 0xC8C8C8;
// Shown in the restore box until the first choice; ApplyChosenRestoreImage clears it and switches
// to kPathColor once m_strRestorePath is still empty when a path arrives.
const wchar_t kRestoreHint[] = L"请选择需要还原的镜像路径";
// Both refusals follow an ImageOnSystemDrive test against theApp.m_strSystemDrive, in
// ApplyChosenBackupPath, ApplyChosenRestoreImage and OnBackup.
const wchar_t kBackupOnSystemDrive[] = L"当前系统跟备份文件在同一个分区，请重新指定一个路径。";
const wchar_t kRestoreOnSystemDrive[] = L"当前系统跟还原文件在同一个分区，请重新指定一个路径。";

}  // namespace

// Both path boxes get a white background; the restore box starts in the hint colour because it
// first shows the hint. The runner is given the page itself as its host, so its events come back
// through the DownloadRunnerHost overrides.
CGhostDlg::CGhostDlg()
    : CPageDlg(IDD_GHOST_PAGE), m_editBackupPath(RGB(255, 255, 255), kPathColor),
      m_editRestorePath(RGB(255, 255, 255), kHintColor), m_runner(*this)
{
    // Kept as a member so that OnInitDialog can give the captions, radio buttons and path boxes
    // one shared font.
    m_textFont = PageFont(-13);
}

CGhostDlg::~CGhostDlg()
{
    // Clearing m_bVerifying before the last join is required: VerifyProgress loops while the flag
    // is set, so joining its thread first could wait forever.
    StopDownload();
    JoinWorkerThread(m_hPrepareThread);
    JoinWorkerThread(m_hFinishThread);
    m_bVerifying = 0;
    JoinWorkerThread(m_hVerifyProgressThread);
}

BOOL CGhostDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();

    // Created first, so the buttons, captions and boxes created after it lie in front of the
    // picture.
    m_picFooter.Create(L"", WS_CHILD | WS_VISIBLE, {50, 80, 850, 380}, this, static_cast<UINT>(-1));
    int size = 0;
    // std::free accepts null, so the buffer is released whether or not the skin image loaded.
    BYTE* bytes = LoadSkinData(L"res\\footer.png", &size);
    if (bytes)
        m_picFooter.SetImage(bytes, size);
    std::free(bytes);
    // Clicks fall through to the controls in front of it.
    m_picFooter.EnableWindow(FALSE);

    // Every control id created here is dispatched by the BN_CLICKED switch in OnMessage; SetSkin
    // gets three state images and an empty fourth.
    m_btnChooseBackup.Create(L"备份镜像路径", WS_CHILD | WS_VISIBLE, {400, 246, 425, 267}, this, kChooseBackupId);
    m_btnChooseBackup.SetSkin(L"res/2_View1_1.png", L"res/2_View1_2.png", L"res/2_View1_3.png", L"");
    m_btnChooseRestore.Create(L"还原镜像路径", WS_CHILD | WS_VISIBLE, {800, 246, 825, 267}, this, kChooseRestoreId);
    m_btnChooseRestore.SetSkin(L"res/2_View2_1.png", L"res/2_View2_2.png", L"res/2_View2_3.png", L"");
    m_btnBackup.Create(L"备份系统", WS_CHILD | WS_VISIBLE, {125, 340, 275, 380}, this, kBackupId);
    m_btnBackup.SetSkin(L"res/2_backup_1.png", L"res/2_backup_2.png", L"res/2_backup_3.png", L"");
    m_btnRestore.Create(L"还原系统", WS_CHILD | WS_VISIBLE, {526, 340, 676, 380}, this, kRestoreId);
    m_btnRestore.SetSkin(L"res/2_restore_1.png", L"res/2_restore_2.png", L"res/2_restore_3.png", L"");

    const LOGFONTW font = m_textFont;
    m_txtBackupCaption.Create(L"备份镜像支持格式：", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, {80, 210, 200, 230}, this);
    m_txtRestoreCaption.Create(L"还原镜像支持格式：gho, iso, wim, esd常用镜像", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE,
                               {480, 210, 760, 230}, this);
    for (CColorText_Static* caption : {&m_txtBackupCaption, &m_txtRestoreCaption}) {
        caption->SetTextColor(0x333333);
        caption->SetTransparent(TRUE);
        caption->SetFontIndirect(font);
    }

    // WS_GROUP on the first radio starts the group, so the two auto radio buttons uncheck each
    // other; a click on either one reaches OnFormat.
    m_radioGho.Create(L"GHO", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {208, 210, 258, 230}, this,
                      kFormatGhoId);
    m_radioWim.Create(L"WIM", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {270, 210, 320, 230}, this, kFormatWimId);
    for (CMyRadioButton* radio : {&m_radioGho, &m_radioWim}) {
        radio->SetTextColor(0x333333);
        radio->SetBkColor(RGB(245, 245, 245));   // the picture's panel behind them
        radio->SetLogFont(font);
    }
    // GHO starts checked; only OnFormat, through the click, changes m_nImageFormat afterwards.
    m_radioGho.SendMessage(BM_SETCHECK, BST_CHECKED);

    // Read-only boxes that show the paths in capitals; only the file dialogs change them.
    const DWORD pathStyle = WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL | ES_UPPERCASE;
    // The boxes are read-only, so a path only changes through ApplyChosenBackupPath,
    // ApplyChosenRestoreImage, SetDefaultBackupPath and SetImageFormat.
    m_editBackupPath.Create(pathStyle, {130, 246, 360, 266}, this, kBackupPathId);
    m_editRestorePath.Create(pathStyle, {530, 246, 760, 266}, this, kRestorePathId);
    m_editBackupPath.SetFontIndirect(font);
    m_editRestorePath.SetFontIndirect(font);
    m_editRestorePath.SetWindowText(kRestoreHint);

    // The working face: hidden while the page offers its choices.
    m_gifWorking.Create(L"", WS_CHILD | SS_OWNERDRAW, {420, 180, 500, 260}, this, static_cast<UINT>(-1));
    // Created without WS_VISIBLE, as is the status text below; SetPageState shows both and plays
    // the animation when the page starts working.
    m_gifWorking.Load(L"res/rebootloading.gif");
    m_txtStatus.Create(L"", WS_CHILD | SS_CENTER | SS_CENTERIMAGE, {260, 300, 660, 320}, this, kStatusId);
    m_txtStatus.SetTextColor(0x333333);
    m_txtStatus.SetBkColor(RGB(255, 255, 255));
    m_txtStatus.SetFontIndirect(PageFont(-14));
    return TRUE;
}

bool CGhostDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // Returning TRUE reports the background as erased; OnPaint fills the whole client area, so
        // a separate erase would only flicker.
        result = TRUE;   // the page paints every pixel itself
        return true;
    // Events that PostDownloadEvent posted from a worker are handled here on the page's own
    // thread.
    case WM_DOWNLOAD_EVENT:
        m_runner.OnDownloadEvent(wParam, lParam);
        result = 0;
        return true;
    // Sent by RunOnPageThread from the workers, so that the face switch and the animation stop run
    // on the thread that owns the controls.
    case WM_GHOST_PAGE_WORK:
        if (wParam == kWorkChoosing)
            SetPageState(kChoosing);
        else if (wParam == kWorkStopAnimation)
            m_gifWorking.Stop();
        result = 0;
        return true;
    case WM_COMMAND:
        // Only button clicks are handled; any other notification, and any unknown id, falls
        // through to CPageDlg::OnMessage.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kFormatGhoId: OnFormat(kFormatGho); return true;
        case kFormatWimId: OnFormat(kFormatWim); return true;
        case kBackupId: OnBackup(); return true;
        case kRestoreId: OnRestore(); return true;
        case kChooseBackupId: OnChooseBackupPath(); return true;
        case kChooseRestoreId: OnChooseRestoreImage(); return true;
        }
        break;
    }
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

void CGhostDlg::RunOnPageThread(UINT what)
{
    // SendMessage blocks the worker until the page has handled the work, so, for example,
    // AbandonFinish returns only once the page is back in the choosing state.
    SendMessage(WM_GHOST_PAGE_WORK, what);
}

void CGhostDlg::OnPaint()
{
    // White fill, then one-pixel blue lines on the left, bottom and right edges, with no top line;
    // PatBlt with PATCOPY paints with the brush selected into the DC. The old brush is selected
    // back before the blue one is deleted.
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        ::FillRect(dc, &client, white);
        ::DeleteObject(white);
        HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
        HGDIOBJ old = ::SelectObject(dc, blue);
        ::PatBlt(dc, 0, 0, 1, client.bottom, PATCOPY);
        ::PatBlt(dc, 0, client.bottom - 1, client.right, 1, PATCOPY);
        ::PatBlt(dc, client.right - 1, 0, 1, client.bottom, PATCOPY);
        ::SelectObject(dc, old);
        ::DeleteObject(blue);
    });
}

void CGhostDlg::SetStatus(const CString& text)
{
    m_txtStatus.SetWindowText(text);
}

// Builds the default target: a backup folder under the download folder, falling back to the
// download folder itself, plus the default name and the current format's extension.
void CGhostDlg::SetDefaultBackupPath()
{
    const CVarnixApp& app = theApp;
    CString folder = app.m_strDownloadDir + L"\\系统备份目录";
    // The result of SHCreateDirectoryExW is not checked; the existence test after it decides
    // instead, and that test also covers a folder that already existed.
    if (!::PathFileExistsW(folder))
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
    if (!::PathFileExistsW(folder)) {
        g_MyLog.Log(1, L"backup: could not create %s; backups go to the download folder", folder.GetString());
        folder = app.m_strDownloadDir;
    }
    m_strBackupPath = folder + L"\\" + DefaultBackupName(app.m_strOemshortPrefix, app.m_strCurrentOs, app.m_bIsWow64) +
                      ImageFormatExtension(m_nImageFormat);
    m_editBackupPath.SetWindowText(m_strBackupPath);
}

void CGhostDlg::SetImageFormat(int format)
{
    // SwitchImageFormat is given both the old and the new format, so it must run before
    // m_nImageFormat is overwritten.
    m_strBackupPath = SwitchImageFormat(m_strBackupPath, m_nImageFormat, format);
    m_nImageFormat = format;
    m_editBackupPath.SetWindowText(m_strBackupPath);
}

void CGhostDlg::OnFormat(int format)
{
    // A click on the radio that is already checked changes nothing.
    if (format != m_nImageFormat)
        SetImageFormat(format);
}

void CGhostDlg::ShowChoiceControls(bool show)
{
    // The gif and the status text are left out of this list; SetPageState shows and hides them on
    // its own.
    CWnd* const controls[] = {&m_picFooter, &m_btnChooseBackup, &m_btnChooseRestore, &m_btnBackup, &m_btnRestore,
                              &m_txtBackupCaption, &m_txtRestoreCaption, &m_radioGho, &m_radioWim,
                              &m_editBackupPath, &m_editRestorePath};
    for (CWnd* control : controls)
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CGhostDlg::SetPageState(int state)
{
    // Returning early keeps the gif from being stopped and restarted when the page is already in
    // the requested state.
    if (state == m_nPageState)
        return;
    // Any state other than kChoosing gets the working face: the status text and the playing gif.
    // m_bBusy, which IsBusy reports, follows the same split.
    if (m_nPageState == kChoosing) {
        ShowChoiceControls(false);
    } else {
        m_txtStatus.ShowWindow(SW_HIDE);
        m_gifWorking.ShowWindow(SW_HIDE);
        m_gifWorking.Stop();
    }
    if (state == kChoosing) {
        ShowChoiceControls(true);
        m_bBusy = 0;
    } else {
        m_bBusy = 1;
        m_txtStatus.SetWindowText(L"");
        m_txtStatus.ShowWindow(SW_SHOW);
        m_gifWorking.ShowWindow(SW_SHOW);
        m_gifWorking.Play();
    }
    // The state is stored only after the controls have been switched; Invalidate then repaints the
    // background.
    m_nPageState = state;
    Invalidate();
}

void CGhostDlg::ApplyChosenBackupPath(const CString& path)
{
    // An empty path, such as one from a cancelled dialog, leaves the previous target in place; a
    // refused path also keeps it.
    if (path.IsEmpty())
        return;
    if (ImageOnSystemDrive(path, theApp.m_strSystemDrive)) {
        g_MyLog.Log(1, L"backup: target %s refused, it lies on the system partition", path.GetString());
        ShowMyMessageBox(kBackupOnSystemDrive, MB_ICONERROR, TRUE, 10);
        return;
    }
    // The chosen name is given the current format's extension before it is stored and shown.
    m_strBackupPath = WithImageFormatExtension(path, m_nImageFormat);
    m_editBackupPath.SetWindowText(m_strBackupPath);
}

void CGhostDlg::ApplyChosenRestoreImage(const CString& path)
{
    if (path.IsEmpty())
        return;
    // This test comes before the system-drive check, so even a refused first choice removes the
    // hint and leaves the box empty in the path colour.
    if (m_strRestorePath.IsEmpty()) {
        // The hint goes for good once the user has chosen anything.
        m_editRestorePath.SetWindowText(L"");
        m_editRestorePath.SetTextColor(kPathColor);
    }
    if (ImageOnSystemDrive(path, theApp.m_strSystemDrive)) {
        g_MyLog.Log(1, L"restore: image %s refused, it lies on the system partition", path.GetString());
        ShowMyMessageBox(kRestoreOnSystemDrive, MB_ICONERROR, TRUE, 10);
        return;
    }
    m_strRestorePath = path;
    m_editRestorePath.SetWindowText(m_strRestorePath);
}

void CGhostDlg::OnChooseBackupPath()
{
    const CVarnixApp& app = theApp;
    const bool wim = m_nImageFormat == kFormatWim;
    const CString proposed = DefaultBackupName(app.m_strOemshortPrefix, app.m_strCurrentOs, app.m_bIsWow64);
    // A save dialog (FALSE); its default extension and filter follow the current format, and it
    // proposes the same name as SetDefaultBackupPath.
    CFileDialog dialog(FALSE, wim ? L".wim" : L".gho", proposed, OFN_HIDEREADONLY,
                       wim ? L"镜像文件 (*.wim)|*.wim||" : L"镜像文件 (*.gho)|*.gho||", this);
    // A named local because lpstrInitialDir only points into it, so the string must outlive
    // DoModal.
    const CString initialFolder = app.m_strDownloadDir + L"\\BAK";
    dialog.m_ofn.lpstrTitle = L"选择镜像保存路径";
    dialog.m_ofn.lpstrInitialDir = initialFolder;
    if (dialog.DoModal() == IDOK)
        ApplyChosenBackupPath(dialog.GetPathName());
}

void CGhostDlg::OnChooseRestoreImage()
{
    // An open dialog (TRUE) with no default extension or name; its filter admits the gho, wim and
    // esd extensions.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"镜像文件 (*.gho; *.wim; *.esd)|*.gho;*.wim;*.esd||",
                       this);
    const CString initialFolder = theApp.m_strDownloadDir + L"\\BAK";
    dialog.m_ofn.lpstrTitle = L"选择镜像文件";
    dialog.m_ofn.lpstrInitialDir = initialFolder;
    if (dialog.DoModal() == IDOK)
        ApplyChosenRestoreImage(dialog.GetPathName());
}

void CGhostDlg::OnBackup()
{
    // The default path may not be set (no system check yet) or may lie on the system partition
    // (a download folder on the system drive): the installer would back up into what it reads.
    if (m_strBackupPath.IsEmpty()) {
        g_MyLog.Log(1, L"backup: no target path");
        ShowMyMessageBox(L"请先选择备份镜像的保存路径", MB_ICONERROR, TRUE, 10);
        return;
    }
    if (ImageOnSystemDrive(m_strBackupPath, theApp.m_strSystemDrive)) {
        g_MyLog.Log(1, L"backup: target %s refused, it lies on the system partition", m_strBackupPath.GetString());
        ShowMyMessageBox(kBackupOnSystemDrive, MB_ICONERROR, TRUE, 10);
        return;
    }
    // FinishTask reads m_nKind to choose which task file to write, so it is set before the worker
    // starts.
    m_nKind = kKindBackup;
    SetPageState(kWorking);
    StartThread(PrepareThreadProc, m_hPrepareThread);
}

void CGhostDlg::OnRestore()
{
    // No system-drive check here: ApplyChosenRestoreImage stores only paths that passed it.
    if (m_strRestorePath.IsEmpty()) {
        g_MyLog.Log(1, L"restore: no image chosen");
        ShowMyMessageBox(L"请先选择要还原的镜像", MB_ICONERROR, TRUE, 10);
        return;
    }
    m_nKind = kKindRestore;
    SetPageState(kWorking);
    StartThread(PrepareThreadProc, m_hPrepareThread);
}

void CGhostDlg::StartThread(unsigned(__stdcall* proc)(void*), HANDLE& handle)
{
    // The previous run of this worker has ended: the page only starts it again from the choosing face.
    JoinWorkerThread(handle);
    // _beginthreadex returns 0 on failure and sets errno, which is all that is logged; the page is
    // given as the thread's argument.
    handle = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, proc, this, 0, nullptr));
    if (!handle)
        g_MyLog.Log(1, L"backup page: a worker thread could not be started (errno %d)", errno);
}

void CGhostDlg::StopDownload()
{
    // Only a running runner is stopped; in any other state the call does nothing, so the
    // destructor and StopWork can call it at any time.
    if (m_runner.GetRunState() == CDownloadRunner::kRunning)
        m_runner.Stop();
}
