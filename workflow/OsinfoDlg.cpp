/*
 * Builds the machine-check page: ten label rows and ten value rows in fixed pixel rectangles, a
 * progress bar, status and result texts, a re-check and a next button. OnInitDialog creates the
 * controls, then a manual-reset event and a zero-delay timer, and StartCheck runs BeginSystemCheck
 * on the page's thread before starting a worker that blocks on that event. The timer handler sets
 * the event and releases the tools extraction. WM_DESTROY and the destructor also set it, so a
 * waiting worker is always woken. The Set helpers are the worker's way to change controls, and the
 * animation is switched through a message the page sends itself.
 */
#include "workflow/OsinfoDlg.h"
#include <process.h>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "resources/resource.h"
#include "workflow/PagePaint.h"
#include "workflow/ThreadJoin.h"

namespace {
// Messages of the page to itself, so that the check thread's changes to timers and windows
// happen on the page's own thread.
constexpr UINT WM_PAGE_GIF = WM_APP + 1;   // wParam 1 play, 0 stop

// Indexed by row, so their order fixes what each value row holds: index 8, the download folder, is
// kDownloadDirRow and becomes a hyperlink in CreateRow.
const wchar_t* const kLabelTexts[COsinfoDlg::kRowCount] = {
    L"当前系统:", L"系统盘符:", L"分区形式:", L"主板型号:", L"CPU 型号:",
    L"电脑内存:", L"显卡型号:", L"硬盘型号:", L"下载目录:", L"网络状态:",
};

}  // namespace

COsinfoDlg::COsinfoDlg() : CPageDlg(IDD_OSINFO_PAGE)
{
    m_rowFont = PageFont(-13);
    m_textFont = PageFont(-13);
    for (int i = 0; i < kRowCount; ++i) {
        INFO_ROW_ITEM& label = m_labelRows[i];
        label.text = kLabelTexts[i];
        // Rows are 20 pixels high and stacked from y = 180: row i spans 180 + 20i to 200 + 20i, so
        // row 9 ends at 380. Labels take x 240–340 and values x 350–850.
        label.rect = {240, 180 + 20 * i, 340, 200 + 20 * i};
        label.id = kLabelIdBase + i;
        label.font = &m_rowFont;
        INFO_ROW_ITEM& value = m_valueRows[i];
        value.rect = {350, 180 + 20 * i, 850, 200 + 20 * i};
        value.id = kValueIdBase + i;
        value.font = &m_rowFont;
    }
    // Both keep their default vertical span (row 7 at 320–340, row 8 at 340–360): row 7's value
    // reaches x 915, and the download-folder link is cut to 100 pixels wide.
    m_valueRows[7].rect = {350, 320, 915, 340};
    m_valueRows[kDownloadDirRow].rect = {350, 340, 450, 360};
    // Decoded while the main window makes its controls; the page shows it from the start.
    m_gifChecking.Prefetch(L"res/Checking.gif");
}

// The event is set before the join so a worker still waiting for the first paint wakes and can
// end. The handle is closed only after the join, because the worker waits on it. The row controls
// come from new in CreateRow, and delete on a row never created is a no-op on null.
COsinfoDlg::~COsinfoDlg()
{
    m_bClosing = true;
    if (m_hFirstPaintOver)
        ::SetEvent(m_hFirstPaintOver);
    JoinWorkerThread(m_hCheckThread);
    if (m_hFirstPaintOver)
        ::CloseHandle(m_hFirstPaintOver);
    for (int i = 0; i < kRowCount; ++i) {
        delete m_labelRows[i].control;
        delete m_valueRows[i].control;
    }
}

// Each control is allocated here and owned through row.control until the destructor. Only the
// download folder's value row (id kValueIdBase + 8) is a hyperlink; it takes the row's text and
// font but not its colour or transparency.
void COsinfoDlg::CreateRow(INFO_ROW_ITEM& row)
{
    if (row.id == kValueIdBase + kDownloadDirRow) {
        auto* link = new CHyperLink;
        link->Create(row.text, WS_CHILD | WS_VISIBLE, row.rect, this, row.id);
        link->SetFontIndirect(*row.font);
        row.control = link;
        return;
    }
    auto* text = new CColorText_Static;
    text->Create(row.text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, row.rect, this, row.id);
    text->SetTextColor(row.textColor);
    text->SetTransparent(row.noBackground);
    text->SetFontIndirect(*row.font);
    row.control = text;
}

// The order matters: the event must exist before StartCheck, or WaitForFirstPaint finds a null
// handle and the worker skips the wait. The timer is set before the worker starts, so the first
// paint can end its wait.
BOOL COsinfoDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();

    m_progress.Create(WS_CHILD | WS_VISIBLE, {320, 35, 880, 50}, this, kProgressId);
    m_progress.SetToolTipText(L"检测进度");
    m_progress.SetFillColor(0xFF0078E3);
    m_progress.SetTrackColor(0xFFFFFFFF);
    m_progress.SetRange(0, 100);

    m_gifChecking.Create(L"", 0x5000000D, {230, 30, 290, 90}, this, static_cast<UINT>(-1));
    m_gifChecking.Load(L"res/Checking.gif");

    m_btnRecheck.Create(L"检测", WS_CHILD | WS_VISIBLE, {800, 80, 880, 106}, this, kRecheckId);
    m_btnRecheck.SetSkin(L"res/checkbtn1.png", L"res/checkbtn2.png", L"res/checkbtn2.png", L"");
    m_btnNext.Create(L"下一步", WS_CHILD | WS_VISIBLE, {760, 380, 880, 420}, this, kNextId);
    m_btnNext.SetSkin(L"res/next1.png", L"res/next2.png", L"res/next3.png", L"res/next4.png");

    m_txtStatus.Create(L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, {320, 75, 670, 95}, this, kStatusId);
    m_txtStatus.SetTextColor(0x333333);
    m_txtStatus.SetTransparent(TRUE);
    m_txtStatus.SetFontIndirect(m_textFont);
    m_txtResult.Create(L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, {240, 150, 590, 170}, this, kResultId);
    m_txtResult.SetTextColor(0x333333);
    m_txtResult.SetTransparent(TRUE);
    m_txtResult.SetFontIndirect(m_textFont);

    for (INFO_ROW_ITEM& row : m_labelRows)
        CreateRow(row);
    for (INFO_ROW_ITEM& row : m_valueRows)
        CreateRow(row);

    // Created hidden with the current version; ShowNewVersionNotice later swaps in the notice and
    // shows it.
    m_linkNewVersion.Create(L"V:" + theApp.m_strVersion, WS_CHILD, {410, 435, 510, 455}, this, kNewVersionId);
    m_linkNewVersion.ShowWindow(SW_HIDE);

    InitStepBar();
    theApp.BuildPeEnvironmentList();
    m_hFirstPaintOver = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A zero-interval timer: WM_TIMER is only delivered when no paint is pending, so its arrival
    // marks the end of the first paint.
    SetTimer(kFirstPaintTimer, 0);
    StartCheck();
    return TRUE;
}

void COsinfoDlg::InitStepBar()
{
    CreateWizardStepBar(*this, m_stepBar, m_nStep);
}

// On a re-check the event is already set, so the new worker starts its work at once.
void COsinfoDlg::StartCheck()
{
    // The handle of an earlier check, which has ended (the re-check button shows only then).
    if (m_hCheckThread)
        JoinWorkerThread(m_hCheckThread);
    BeginSystemCheck();
    // BeginSystemCheck runs first, on this thread, so the page paints the check's first state
    // before the worker changes anything.
    m_hCheckThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, CheckThreadProc, this, 0, nullptr));
}

unsigned __stdcall COsinfoDlg::CheckThreadProc(void* page)
{
    static_cast<COsinfoDlg*>(page)->WaitForFirstPaint();
    static_cast<COsinfoDlg*>(page)->RunSystemCheck();
    return 0;
}

void COsinfoDlg::WaitForFirstPaint()
{
    if (m_hFirstPaintOver)
        ::WaitForSingleObject(m_hFirstPaintOver, INFINITE);
}

bool COsinfoDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = TRUE;   // the page paints every pixel itself
        return true;
    // Handled here so that the animation's play and stop run on the page's thread, whichever
    // thread sent the message.
    case WM_PAGE_GIF:
        if (wParam)
            m_gifChecking.Play();
        else
            m_gifChecking.Stop();
        result = 0;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        if (LOWORD(wParam) == kRecheckId) {
            OnRecheck();
            return true;
        }
        if (LOWORD(wParam) == kNextId) {
            OnNext();
            return true;
        }
        break;
    // The timer is killed first, or it would keep firing at zero interval; the event is
    // manual-reset and stays set for every later check.
    case WM_TIMER:
        if (wParam != kFirstPaintTimer)
            break;
        KillTimer(kFirstPaintTimer);
        ::SetEvent(m_hFirstPaintOver);
        ReleaseToolsExtraction();
        result = 0;
        return true;
    // The message still goes on to the base class after the wake-up.
    case WM_DESTROY:
        m_bClosing = true;
        if (m_hFirstPaintOver)
            ::SetEvent(m_hFirstPaintOver);
        ReleaseToolsExtraction();
        break;
    }
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

void COsinfoDlg::OnPaint()
{
    // The dotted separator at y = 130 runs from x 202 to 918; with OPAQUE mode and a white
    // background colour, the gaps between the dots are filled white.
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
        PaintWizardPageBackground(dc, client);
        HPEN dotted = ::CreatePen(PS_DOT, 1, 0xC0C0C0);
        HGDIOBJ oldPen = ::SelectObject(dc, dotted);
        ::SetBkMode(dc, OPAQUE);
        ::SetBkColor(dc, RGB(255, 255, 255));
        ::MoveToEx(dc, 202, 130, nullptr);
        ::LineTo(dc, 918, 130);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(dotted);
    });
}

void COsinfoDlg::OnRecheck()
{
    StartCheck();
}

void COsinfoDlg::OnNext()
{
    // In USB-only mode the main window is asked to enable the USB mode button (wParam 2, non-zero
    // lParam); otherwise it is told to move from this page to the next (lParam 1).
    if (theApp.m_bUsbOnlyMode)
        ::PostMessageW(MainWindow(), WM_ENABLE_MODE_BUTTON, 2, 2);
    else
        ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_OSINFO_PAGE, 1);
}

void COsinfoDlg::ShowNewVersionNotice()
{
    m_linkNewVersion.SetFontIndirect(PageFont(-12));
    m_linkNewVersion.SetWindowText(L"发现新版本");
    m_linkNewVersion.SetURL(L"点击下载新版本", theApp.m_strUpdateUrl, CHyperLink::kOpenWebAddress);
    m_linkNewVersion.ShowWindow(SW_SHOW);
}

// The control's screen rectangle is mapped into page client coordinates as two points, then that
// area and the children over it are invalidated and erased.
void COsinfoDlg::RedrawUnder(CWnd& control)
{
    // The texts are transparent: the page must paint the old text away under the new one.
    if (!control.m_hWnd || !::IsWindow(m_hWnd))
        return;
    RECT rect;
    control.GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    ::RedrawWindow(m_hWnd, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Text and colour are stored even before the control exists, so CreateRow starts with them. Red
// sticks: a later call with red false does not restore the grey. The cast follows the row: the
// download-folder row holds a CHyperLink.
void COsinfoDlg::SetRowText(int row, const CString& text, bool red)
{
    INFO_ROW_ITEM& item = m_valueRows[row];
    item.text = text;
    if (red)
        item.textColor = kRed;
    if (!item.control || !item.control->m_hWnd)
        return;
    if (red) {
        if (row == kDownloadDirRow)
            static_cast<CHyperLink*>(item.control)->SetLinkColor(kRed);
        else
            static_cast<CColorText_Static*>(item.control)->SetTextColor(kRed);
    }
    item.control->SetWindowText(text);
    RedrawUnder(*item.control);
}

void COsinfoDlg::SetResultText(const CString& text, bool red)
{
    if (red)
        m_txtResult.SetTextColor(kRed);
    m_txtResult.SetWindowText(text);
    RedrawUnder(m_txtResult);
}

void COsinfoDlg::SetStatusText(const CString& text)
{
    m_txtStatus.SetWindowText(text);
    RedrawUnder(m_txtStatus);
}

void COsinfoDlg::SetProgress(int position)
{
    // Clamped to the bar's 0–100 range: -5 becomes 0 and 130 becomes 100.
    m_progress.SendMessage(PBM_SETPOS, position < 0 ? 0 : position > 100 ? 100 : position);
}

void COsinfoDlg::SetGifPlaying(bool playing)
{
    // SendMessage blocks the calling thread until the page's thread has played or stopped the
    // animation.
    SendMessage(WM_PAGE_GIF, playing ? 1 : 0);
}

// The caller waits for the main window's answer.
LRESULT COsinfoDlg::SendToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(MainWindow(), message, wParam, lParam);
}

// Returns at once without waiting for the main window.
void COsinfoDlg::PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    ::PostMessageW(MainWindow(), message, wParam, lParam);
}
