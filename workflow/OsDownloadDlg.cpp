/*
 * Runs the download step of the wizard across three threads. A preparation thread (PrepareTask)
 * verifies the chosen catalogue records and queues the ones still needed in the runner. A progress
 * thread (VerifyProgress) moves the bar while an MD5 runs, and the user's thread handles painting,
 * buttons and the runner's posted events. The runner calls back through the DownloadRunnerHost
 * methods, which change the page only through SetLabel, SetProgress and ShowButton. Once every
 * file is ready, OnAllDone posts WM_DOWNLOAD_ALL_READY, and m_bQuestionOpen, m_bInstallQuestionDue
 * and the install timer keep the page's questions to one at a time.
 */
#include "workflow/OsDownloadDlg.h"
#include <process.h>
#include <shlwapi.h>
#include <cstdlib>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/TextUtil.h"
#include "controls/MyMessageBox.h"
#include "controls/SkinImage.h"
#include "resources/resource.h"
#include "workflow/DownWrapper.h"
#include "workflow/FileVerification.h"
#include "workflow/PagePaint.h"
#include "workflow/ThreadJoin.h"

namespace {
// Status text once every file is ready; SetPageState shows it for any state other than 1.
const wchar_t kAllDoneText[] = L"所有任务下载完成,请点击立即安装开启后续操作";
// Status text while preparation collects and verifies; it is also the first label's starting text.
const wchar_t kCollectingText[] = L"正在搜集信息...";

// Starting text and page-relative rectangle of one label; its index in kLabelSpecs is the label
// entry.
struct LabelSpec {
    LPCWSTR text;
    RECT rect;
};
// Entry 0 is the status line and the rest are caption/value pairs on one row at y 250..270. The
// values (entries 2, 4, 6, 8, 10) stay empty until something reports, and entry 2 becomes the
// folder link, not a colour static.
const LabelSpec kLabelSpecs[COsDownloadDlg::kLabelCount] = {
    {kCollectingText, {260, 180, 760, 205}}, {L"下载路径:", {255, 250, 310, 270}}, {L"", {311, 250, 386, 270}},
    {L"下载速度:", {390, 250, 445, 270}},      {L"", {446, 250, 512, 270}},          {L"剩余时间:", {512, 250, 567, 270}},
    {L"", {568, 250, 634, 270}},               {L"文件大小:", {634, 250, 689, 270}}, {L"", {690, 250, 756, 270}},
    {L"当前状态:", {756, 250, 811, 270}},      {L"", {812, 250, 878, 270}},
};

}  // namespace

// Divides by 1024 while the value exceeds 1023 and a larger unit remains: 1536 gives 1.50KB, 1023
// stays 1023.00bytes, and 1024 gives 1.00KB.
CString FormatFileSizeText(unsigned __int64 bytes)
{
    static const wchar_t* const kUnits[] = {L"bytes", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB", L"ZB", L"YB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // unit < 8 keeps the index inside the nine units, so a value past the last step stays in YB.
    while (value > 1023.0 && unit < 8) {
        value /= 1024.0;
        ++unit;
    }
    CString text;
    text.Format(L"%.2lf%s", value, kUnits[unit]);
    return text;
}

// Fills the label table before any window exists; each id is kLabelIdBase plus the entry, which is
// how CreateLabel recognizes the folder link.
COsDownloadDlg::COsDownloadDlg() : CPageDlg(IDD_OSDOWNLOAD_PAGE)
{
    for (int i = 0; i < kLabelCount; ++i) {
        DOWNLOAD_LABEL_ITEM& label = m_labels[i];
        label.text = kLabelSpecs[i].text;
        label.rect = kLabelSpecs[i].rect;
        label.id = kLabelIdBase + i;
    }
    m_labels[kStatusLabel].textColor = 0x333333;
    m_labels[kStatusLabel].fontHeight = 15;
    m_labels[kDirLabel].textColor = 0xF68B04;
    // Manual-reset and initially unset: VerifyWithProgress resets it before each verification and
    // sets it at the end, and the destructor sets it to release a waiting progress thread.
    m_hVerifyDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

COsDownloadDlg::~COsDownloadDlg()
{
    // The download stops and the preparation thread is joined before the event is set and the
    // progress thread joined, so no worker touches the labels or m_md5 once they are gone.
    StopDownload();
    JoinWorkerThread(m_hPrepareThread);
    ::SetEvent(m_hVerifyDone);
    JoinWorkerThread(m_hVerifyThread);
    ::CloseHandle(m_hVerifyDone);
    // Every label control except entry 2 came from new in CreateLabel; entry 2 is the member
    // m_linkDownloadDir and is not deleted.
    for (int i = 0; i < kLabelCount; ++i) {
        if (i != kDirLabel)
            delete m_labels[i].control;
    }
}

void COsDownloadDlg::CreateLabel(DOWNLOAD_LABEL_ITEM& label)
{
    const LOGFONTW font = PageFont(-label.fontHeight);
    if (label.id == kLabelIdBase + kDirLabel) {
        // A long folder keeps to its one line, shortened in the middle.
        m_linkDownloadDir.Create(label.text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS, label.rect,
                                 this, label.id);
        m_linkDownloadDir.SetFontIndirect(font);
        label.control = &m_linkDownloadDir;
        return;
    }
    // Every other label is a colour static with an end ellipsis; transparent ones depend on
    // SetLabel's redraw to clear their old text.
    auto* text = new CColorText_Static;
    text->Create(label.text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, label.rect, this, label.id);
    text->SetTextColor(label.textColor);
    if (label.transparent)
        text->SetTransparent(TRUE);
    else
        text->SetBkColor(label.backColor);
    text->SetFontIndirect(font);
    label.control = text;
}

BOOL COsDownloadDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    // Created disabled: OnAllDone enables it, and AskInstallWhenFree goes on only while it is
    // enabled.
    m_btnInstall.Create(L"下一步", WS_CHILD | WS_VISIBLE | WS_DISABLED, {740, 380, 860, 420}, this, kInstallId);
    m_btnInstall.SetSkin(L"res/install1.png", L"res/install2.png", L"res/install3.png", L"res/install4.png");
    m_btnReselect.Create(L"上一步", WS_CHILD | WS_VISIBLE, {800, 130, 880, 156}, this, kReselectId);
    m_btnReselect.SetSkin(L"res/btnReSelect1.png", L"res/btnReSelect2.png", L"res/btnReSelect3.png", L"");
    m_btnPause.Create(L"暂停或继续", WS_CHILD | WS_VISIBLE, {840, 185, 863, 208}, this, kPauseId);
    m_btnPause.SetSkin(L"res/btnPause1.png", L"res/btnPause2.png", L"res/btnPause3.png", L"");
    m_btnPause.SetToolTipText(L"暂停下载");

    CreateWizardStepBar(*this, m_stepBar, m_nStep);

    m_picTips.Create(L"", WS_CHILD | WS_VISIBLE, {240, 50, 880, 128}, this, static_cast<UINT>(-1));
    int size = 0;
    if (BYTE* bytes = LoadSkinData(L"ghosttips.png", &size)) {
        m_picTips.SetImage(bytes, size);
        std::free(bytes);
    }
    m_chkAutoReboot.Create(L"自动重启", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {525, 390, 685, 420}, this,
                           kAutoRebootId);
    m_chkAutoReboot.SetSkin(L"res/autoreboot1.png", L"res/autoreboot2.png", L"", L"");
    // Checked by default; OnAllReady asks the install question only while it stays checked.
    m_chkAutoReboot.SetCheck(BST_CHECKED);

    // Each label is created with its stored text, so text that SetLabel stored before this point
    // still appears.
    for (int i = 0; i < kLabelCount; ++i)
        CreateLabel(m_labels[i]);

    m_progress.Create(WS_CHILD | WS_VISIBLE, {260, 218, 860, 233}, this, kProgressId);
    m_progress.SetFillColor(0xFF0078E3);
    m_progress.SetTrackColor(0xFFFFFFFF);
    // The range 0..100 matches the clamp in SetProgress.
    m_progress.SetRange(0, 100);
    m_progress.SetToolTipText(L"下载进度");
    return TRUE;
}

// Handled messages return true; everything else, including other timers and non-click commands,
// goes on to CPageDlg.
bool COsDownloadDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    // Erasing is skipped because OnPaint fills the whole client area off-screen, so an erase would
    // only be painted over.
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    // Events that PostDownloadEvent posts from worker threads reach the runner here, on the page's
    // own thread.
    case WM_DOWNLOAD_EVENT:
        m_runner.OnDownloadEvent(wParam, lParam);
        result = 0;
        return true;
    case WM_DOWNLOAD_ALL_READY:
        OnAllReady();
        result = 0;
        return true;
    case WM_TIMER:
        if (wParam != kInstallQuestionTimer)
            break;
        AskInstallWhenFree();
        result = 0;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kInstallId: OnInstall(); return true;
        case kReselectId: OnReselect(); return true;
        case kPauseId: OnPauseResume(); return true;
        }
        break;
    }
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

void COsDownloadDlg::OnPaint()
{
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
        PaintWizardPageBackground(dc, client);
        DrawPageTitle(dc, L"温馨提示", {233, 10, 353, 35});
        // Draws only the border of the status area, because the selected brush is hollow; the
        // created pen is deleted after the old objects are back in the DC.
        HPEN pen = ::CreatePen(PS_SOLID, 1, 0xE0E0E0);
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, 240, 165, 880, 285);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    });
}

// ---- what the worker threads change ---------------------------------------------------------

void COsDownloadDlg::SetLabel(int entry, const CString& text)
{
    // The text is stored even when no control exists yet, so GetLabelText and CreateLabel still
    // see it.
    DOWNLOAD_LABEL_ITEM& label = m_labels[entry];
    label.text = text;
    if (!label.control || !label.control->m_hWnd)
        return;
    label.control->SetWindowText(text);
    // The labels are transparent: the page paints the old text away under the new one.
    RECT rect;
    // The window rectangle, taken in screen coordinates as two POINTs, is mapped to page
    // coordinates and invalidated with erase, so the page background under the transparent label
    // is repainted.
    label.control->GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    ::RedrawWindow(m_hWnd, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void COsDownloadDlg::SetValues(const CString& text)
{
    SetLabel(kSpeedValue, text);
    SetLabel(kTimeValue, text);
    SetLabel(kSizeValue, text);
    SetLabel(kStateValue, text);
}

void COsDownloadDlg::SetProgress(int position)
{
    // Clamps the position: -5 shows 0 and 130 shows 100. Does nothing before the bar exists.
    if (m_progress.m_hWnd)
        m_progress.SendMessage(PBM_SETPOS, position < 0 ? 0 : position > 100 ? 100 : position);
}

void COsDownloadDlg::ShowButton(CxSkinButton& button, bool show)
{
    if (button.m_hWnd)
        button.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void COsDownloadDlg::SetPauseFace(bool paused)
{
    if (!m_btnPause.m_hWnd)
        return;
    // Paused shows the continue skin and tip, running shows the pause skin; Invalidate then
    // repaints the button at once.
    if (paused) {
        m_btnPause.SetSkin(L"res/btnDown1.png", L"res/btnDown2.png", L"res/btnDown3.png", L"");
        m_btnPause.SetToolTipText(L"点击继续下载");
    } else {
        m_btnPause.SetSkin(L"res/btnPause1.png", L"res/btnPause2.png", L"res/btnPause3.png", L"");
        m_btnPause.SetToolTipText(L"点击暂停下载");
    }
    m_btnPause.Invalidate();
}

void COsDownloadDlg::SetPageState(int state)
{
    // State 1 marks the start of preparation: empty bar and the pause face. Any other value gives
    // the all-done look with a full bar, and both set the four values to "...".
    if (state == 1) {
        SetLabel(kStatusLabel, kCollectingText);
        SetProgress(0);
        SetPauseFace(false);
    } else {
        SetLabel(kStatusLabel, kAllDoneText);
        SetProgress(100);
    }
    SetValues(L"...");
}

void COsDownloadDlg::ResetProgress()
{
    SetProgress(0);
    SetValues(L"...");
}

// ---- preparation ------------------------------------------------------------------------------

unsigned __stdcall COsDownloadDlg::PrepareThreadProc(void* page)
{
    static_cast<COsDownloadDlg*>(page)->PrepareTask();
    return 0;
}

void COsDownloadDlg::StartPreparation()
{
    // The handle stays in m_hPrepareThread for the destructor to join.
    m_hPrepareThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, PrepareThreadProc, this, 0, nullptr));
}

void COsDownloadDlg::ShowFolderLink(const CString& folder)
{
    m_linkDownloadDir.SetWindowText(folder);
    m_linkDownloadDir.SetURL(L"点击打开下载目录", folder, CHyperLink::kOpenFolder);
}

void COsDownloadDlg::PrepareFile(COnlinefileinfo& record)
{
    // Names the record being verified before a possibly long MD5 run.
    SetLabel(kStatusLabel, L"正在校验" + record.title + L"...");
    // Only records that VerifyIfNeeded reports as needing a download join the runner's queue.
    if (VerifyIfNeeded(record))
        m_runner.AddTask(record);
}

void COsDownloadDlg::PrepareTask()
{
    CVarnixApp& app = theApp;
    const DWORD started = ::GetTickCount();
    // A download paused before a re-select still holds its engine task and its partial file.
    if (m_runner.GetRunState() == kPaused)
        m_runner.Stop();
    // What is left of a stopped download (a verification that was under way) ends before this
    // one uses the page's digest and labels.
    m_runner.WaitForThreads();
    // The page is reset only after the wait, so an earlier verification cannot overwrite the new
    // labels; re-select and pause stay hidden until the queue is built.
    SetPageState(1);
    ShowButton(m_btnReselect, false);
    ShowButton(m_btnPause, false);
    if (m_btnInstall.m_hWnd)
        m_btnInstall.EnableWindow(FALSE);
    // The queue is emptied before PrepareFile refills it, so a re-select keeps no record of the
    // earlier choice.
    m_runner.ClearTasks();
    SetLabel(kStateValue, L"校验中...");

    // Each index is checked against its array, and an out-of-range choice is skipped rather than
    // queued. With OS tab 1, the image's driver pack and the oesoft record are prepared too, and
    // the network driver record is prepared whenever its section is set.
    if (app.m_nSelectedOs >= 0 && app.m_nSelectedOs < app.m_arrOsImages.GetSize())
        PrepareFile(app.m_arrOsImages[app.m_nSelectedOs]);
    if (app.m_nPeIndex >= 0 && app.m_nPeIndex < app.m_arrPeRecords.GetSize())
        PrepareFile(app.m_arrPeRecords[app.m_nPeIndex]);
    if (app.m_nOsListTab == 1 && app.m_nSelectedOs >= 0 && app.m_nSelectedOs < app.m_arrOsImages.GetSize()) {
        const int driver = app.m_arrOsImages[app.m_nSelectedOs].driverIndex;
        if (driver >= 0 && driver < app.m_arrDriverPacks.GetSize())
            PrepareFile(app.m_arrDriverPacks[driver]);
        if (!app.m_oesoft.section.IsEmpty())
            PrepareFile(app.m_oesoft);
    }
    if (!app.m_netdrv.section.IsEmpty())
        PrepareFile(app.m_netdrv);

    m_runner.SetSkipRules(app.m_nSkipTime, app.m_nLimitSpeed);
    m_runner.SetDownloadFolder(app.m_strDownloadDir);
    m_runner.SetLinkTable(&app.m_arrLinks);
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // BeginDownloads fills wParam and lParam, which are posted once the buttons are back, so the
    // first runner event is handled on the page's thread.
    m_runner.BeginDownloads(wParam, lParam);
    // The DWORD subtraction gives the right elapsed time even across a wrap of the tick count.
    g_MyLog.Log(1, L"download: %d file(s) to fetch (preparation %lu ms)", static_cast<int>(m_runner.GetTasks().GetSize()),
                ::GetTickCount() - started);
    ShowButton(m_btnReselect, true);
    ShowButton(m_btnPause, true);
    PostDownloadEvent(wParam, lParam);
}

BOOL COsDownloadDlg::VerifyIfNeeded(COnlinefileinfo& record)
{
    // Present or downloaded records need no check and are never queued; for the others,
    // CheckFileNeedsDownload's result decides, and the bar moves while it runs.
    if (record.state == kFilePresent || record.state == kFileDownloaded)
        return FALSE;
    return VerifyWithProgress(record, true);
}

BOOL COsDownloadDlg::VerifyDownloadedFile(COnlinefileinfo& record)
{
    // Without the local file, the verification fails at once.
    if (!::PathFileExistsW(GetLocalFilePath(record)))
        return FALSE;
    if (!DownloadNeedsDigest(record))
        return VerifyFileMd5(record, m_md5);   // taken as it is: no verification to show
    // These are cleared one by one rather than through SetValues because the state value gets its
    // own text.
    SetLabel(kSpeedValue, L"...");
    SetLabel(kTimeValue, L"...");
    SetLabel(kSizeValue, L"...");
    SetLabel(kStatusLabel, L"正在校验" + record.title + L"...");
    SetLabel(kStateValue, L"校验中...");
    return VerifyWithProgress(record, false);
}

BOOL COsDownloadDlg::VerifyWithProgress(COnlinefileinfo& record, bool examination)
{
    // A progress thread left from an earlier verification is joined first, and the event is reset
    // before the new thread starts, so the new thread does not see the old signal and return at
    // once.
    JoinWorkerThread(m_hVerifyThread);
    ::ResetEvent(m_hVerifyDone);
    // Set before the thread starts so that its loop runs; the hash itself runs on the calling
    // thread.
    m_bVerifying = true;
    m_hVerifyThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, VerifyProgressProc, this, 0, nullptr));
    const BOOL result =
        examination ? CheckFileNeedsDownload(record, m_md5) : m_runner.VerifyFinishedFile(record, m_md5);
    // Clearing the flag and setting the event end the progress thread at once, without waiting out
    // its one-second wait.
    m_bVerifying = false;
    ::SetEvent(m_hVerifyDone);
    return result;
}

unsigned __stdcall COsDownloadDlg::VerifyProgressProc(void* page)
{
    static_cast<COsDownloadDlg*>(page)->VerifyProgress();
    return 0;
}

void COsDownloadDlg::VerifyProgress()
{
    // Waits on the end of the verification rather than sleeping, so a short check costs no second.
    if (::WaitForSingleObject(m_hVerifyDone, 1000) == WAIT_OBJECT_0)
        return;
    // shown stays -1 when the hash never reported a size, and then the bar is left as it is.
    int shown = -1;
    while (m_bVerifying) {
        const LONGLONG fileSize = m_md5.m_nFileSize;
        if (m_md5.m_bBusy && fileSize > 0) {
            // Rounded to the nearest percent: 512 of 1024 bytes gives 50, and 2 of 3 gives 66.67 +
            // 0.5, so 67.
            shown = static_cast<int>(static_cast<double>(m_md5.m_nBytesDone) / static_cast<double>(fileSize) * 100 + 0.5);
            SetProgress(shown);
        }
        if (::WaitForSingleObject(m_hVerifyDone, 1000) == WAIT_OBJECT_0)
            break;
    }
    // A bar left short of 100, because the last tick came before the end, is filled once the
    // verification ends.
    if (shown >= 0 && shown != 100)
        SetProgress(100);
}

// ---- the runner's questions and news ----------------------------------------------------------

void COsDownloadDlg::PostDownloadEvent(WPARAM wParam, LPARAM lParam)
{
    ::PostMessageW(m_hWnd, WM_DOWNLOAD_EVENT, wParam, lParam);
}

DownWrapper* COsDownloadDlg::StartEngine()
{
    // Null when the application cannot start the download engine.
    return theApp.InitDownloadEngine() ? theApp.m_pDownWrapper : nullptr;
}

void COsDownloadDlg::OnFileStarting(const tagDownloadTaskItem& task)
{
    // Clearing the flag lets the first OnDownloading of this file show its size.
    m_bSizeShown = false;
    SetLabel(kStatusLabel, L"正在下载" + task.pRecord->title);
}

void COsDownloadDlg::OnFileFinished(const tagDownloadTaskItem&)
{
    ResetProgress();
}

void COsDownloadDlg::OnLinkFailed(const tagDownloadTaskItem& task, LPARAM)
{
    // Clears the flag so the size is shown again for the next attempt.
    m_bSizeShown = false;
    SetLabel(kStatusLabel, L"正在下载" + task.pRecord->title);
}

bool COsDownloadDlg::OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code)
{
    // Only records with important == 1 get the failure display; for the others it returns false
    // and the page shows nothing.
    if (task.pRecord->important != 1)
        return false;
    ShowButton(m_btnPause, false);
    // A full bar would read as a finished file.
    SetProgress(0);
    CString state;
    state.Format(L"下载失败(%d)", static_cast<int>(code));
    SetLabel(kStateValue, state);
    // The state value alone is easy to miss: the status line says what failed and why.
    SetLabel(kStatusLabel, task.pRecord->title + L"下载失败:" + reason);
    return true;
}

void COsDownloadDlg::OnEngineNotStarted()
{
    ShowButton(m_btnPause, false);
    SetLabel(kStateValue, L"下载失败(-1)");
    SetLabel(kStatusLabel, L"下载模块无法启动,下载失败");
}

void COsDownloadDlg::OnAllDone()
{
    // Full bar and the done text; the install button is enabled and pause is hidden.
    SetPageState(0);
    if (m_btnInstall.m_hWnd)
        m_btnInstall.EnableWindow(TRUE);
    ShowButton(m_btnPause, false);
    g_MyLog.Log(1, L"download: every file is ready");
    // Asked on the user's thread, where the page's other questions are asked: one at a time.
    ::PostMessageW(m_hWnd, WM_DOWNLOAD_ALL_READY, 0, 0);
}

void COsDownloadDlg::OnDownloading(const tagDownloadTaskItem&, const EngineTaskInfo& info)
{
    // Size and state are written once per file. While the engine reports a total of 0,
    // m_bSizeShown stays false and the next report tries again; 1,572,864,000 bytes shows as
    // 1500MB.
    if (!m_bSizeShown) {
        CString size;
        size.Format(L"%.0lfMB", static_cast<double>(info.nTotalSize) / 1024 / 1024);
        SetLabel(kSizeValue, size);
        SetLabel(kStateValue, L"下载中...");
        m_bSizeShown = info.nTotalSize != 0;
    }
    // fPercent is a fraction and the product is truncated, so 0.456 shows 45.
    SetProgress(static_cast<int>(info.fPercent * 100));
    SetLabel(kSpeedValue, FormatFileSizeText(info.nSpeed > 0 ? info.nSpeed : 0) + L"/S");
    if (info.nSpeed > 0) {
        // Bytes left never go below 0 and, divided by the speed, give seconds: 104,857,600 bytes
        // left at 1,048,576 bytes/s is 100 seconds. A speed of 0 or less shows the calculating
        // text and never divides.
        const INT64 left = info.nTotalSize > info.nTotalDownload ? info.nTotalSize - info.nTotalDownload : 0;
        SetLabel(kTimeValue, FormatSeconds(static_cast<int>(left / info.nSpeed)));
    } else {
        SetLabel(kTimeValue, L"正在计算");
    }
}

void COsDownloadDlg::OnEnginePaused(const tagDownloadTaskItem&)
{
    SetLabel(kStateValue, L"已暂停");
}

// While the finished file is checked, re-select and pause are hidden; OnCompleteChecksEnd shows
// them again.
void COsDownloadDlg::OnCompleteChecksBegin(const tagDownloadTaskItem&)
{
    SetProgress(100);
    SetLabel(kStateValue, L"下载完成");
    ShowButton(m_btnReselect, false);
    ShowButton(m_btnPause, false);
}

void COsDownloadDlg::OnCompleteChecksEnd(const tagDownloadTaskItem&)
{
    ShowButton(m_btnReselect, true);
    ShowButton(m_btnPause, true);
}

// ---- the user's buttons -----------------------------------------------------------------------

void COsDownloadDlg::OnPauseResume()
{
    // Only the running and paused states act; a click in any other state does nothing.
    const int state = m_runner.GetRunState();
    if (state == kDownloading) {
        m_runner.Pause();
        SetLabel(kStateValue, L"已暂停");
        // Nothing moves while paused: no speed, no time left.
        SetLabel(kSpeedValue, L"...");
        SetLabel(kTimeValue, L"...");
        SetPauseFace(true);
        g_MyLog.Log(1, L"download paused by the user");
    } else if (state == kPaused) {
        SetLabel(kStateValue, L"开始下载");
        SetPauseFace(false);
        g_MyLog.Log(1, L"download continued by the user");
        m_runner.Continue();
    }
}

void COsDownloadDlg::StopDownload()
{
    m_runner.Stop();
}

int COsDownloadDlg::AskQuestion(LPCWSTR text, UINT type, BOOL autoClose, int seconds)
{
    // The flag spans the modal box, whose loop still dispatches clicks and timers. OnReselect,
    // OnInstall and AskInstallWhenFree check it, so no second question opens over this one.
    m_bQuestionOpen = true;
    const int answer = ShowMyMessageBox(text, type, autoClose, seconds);
    m_bQuestionOpen = false;
    return answer;
}

void COsDownloadDlg::OnReselect()
{
    if (m_bQuestionOpen)
        return;
    // A paused or idle download goes back without a question; PrepareTask stops a paused one at
    // the next start.
    if (m_runner.GetRunState() == kDownloading) {
        // The download may end behind the question: its install question then waits for this
        // answer, and comes only after a no.
        if (AskQuestion(L"确定要中止当前任务重新选择系统吗?", 0x24) != IDYES)
            return;
        StopDownload();
    }
    // Clearing the due flag and the timer keeps a pending install question from appearing after
    // the page is left.
    m_bInstallQuestionDue = false;
    KillTimer(kInstallQuestionTimer);
    ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 0);
}

void COsDownloadDlg::OnAllReady()
{
    // Without the auto-reboot check nothing is asked, and the user starts the install with the
    // button.
    if (!m_chkAutoReboot.m_hWnd || m_chkAutoReboot.GetCheck() != BST_CHECKED)
        return;
    m_bInstallQuestionDue = true;
    AskInstallWhenFree();
}

void COsDownloadDlg::AskInstallWhenFree()
{
    if (!m_bInstallQuestionDue) {
        // Not due: a leftover timer is stopped.
        KillTimer(kInstallQuestionTimer);
        return;
    }
    // A question stands open (every box disables the main window while it runs): the user
    // answers it first, and no countdown answers for them meanwhile.
    if (m_bQuestionOpen || !::IsWindowEnabled(MainWindow())) {
        // Looks again every 200 ms through WM_TIMER until the open question closes.
        SetTimer(kInstallQuestionTimer, 200);
        return;
    }
    KillTimer(kInstallQuestionTimer);
    // Cleared before the checks below, so the question is tried at most once per ready event.
    m_bInstallQuestionDue = false;
    // Only while the finished download is still the one this page shows.
    if (m_runner.GetRunState() != kIdle || !m_btnInstall.IsWindowEnabled() || !IsWindowVisible())
        return;
    // The question here closes by itself after 10 seconds.
    OnInstall();
}

void COsDownloadDlg::OnInstall()
{
    // Clicks are ignored while another question of the page is open.
    if (m_bQuestionOpen)
        return;
    m_bInstallQuestionDue = false;
    // Only a yes moves the wizard on and then starts the reboot task, in that order.
    if (AskQuestion(L"所有文件准备就绪,稍候会自动重启完成安装,确定 要继续么?", 0x24, TRUE, 10) != IDYES)
        return;
    ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 1);
    ::SendMessageW(MainWindow(), WM_START_REBOOT_TASK, 0, 0);
}
