#pragma once
// Step 1 of the wizard and the first page of the program: a worker thread gathers the machine's
// facts into ten rows, chooses the download folder, fetches the server configuration and puts
// the program into one of four outcomes (online, offline with part of the functions, offline
// with the USB maker only, unusable).
#include <atomic>
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "controls/HyperLink.h"
#include "controls/MyProgressCtrl.h"
#include "controls/xSkinButton.h"
#include "workflow/PageDlg.h"
#include "workflow/WizardStepBar.h"

// One fact row: its control (a CColorText_Static, or the CHyperLink of the download folder),
// text, colour, place, id and font.
struct INFO_ROW_ITEM {
    CStatic* control = nullptr;
    CString text;
    COLORREF textColor = 0x808080;
    bool noBackground = true;
    RECT rect = {};
    UINT id = 0;
    const LOGFONTW* font = nullptr;
};

class COsinfoDlg : public CPageDlg {
public:
    enum {
        kProgressId = 1018, kRecheckId = 10108, kNextId = 10109, kStatusId = 10110, kResultId = 10111,
        kNewVersionId = 10113, kLabelIdBase = 10120, kValueIdBase = 10140, kRowCount = 10,
        kDownloadDirRow = 8,
    };
    static constexpr COLORREF kRed = 0x0000FF;

    COsinfoDlg();
    ~COsinfoDlg() override;

    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    void InitStepBar();
    void ShowNewVersionNotice();
    static unsigned __stdcall CheckThreadProc(void* page);
    // Steps 1 and 2 of a check, on the page's own thread, so that the page is painted once in
    // the state the check shows; the check thread runs the rest.
    void BeginSystemCheck();
    void RunSystemCheck();
    // The check thread now running or last run; the page waits for it before it goes.
    HANDLE GetCheckThread() const { return m_hCheckThread; }

    HANDLE m_hCheckThread = nullptr;
    int m_nStep = 1;
    WizardStepBar m_stepBar;
    CHyperLink m_linkNewVersion;
    CxSkinButton m_btnRecheck;
    CGIFControl m_gifChecking;
    CxSkinButton m_btnNext;
    CColorText_Static m_txtStatus;
    CColorText_Static m_txtResult;
    CMyProgressCtrl m_progress;
    INFO_ROW_ITEM m_valueRows[kRowCount];
    INFO_ROW_ITEM m_labelRows[kRowCount];
    BOOL m_bFolderChanged = FALSE;

private:
    void OnPaint();
    void OnRecheck();
    void OnNext();
    void StartCheck();
    // The check thread waits with its heavy work (WMI, disks, the network) until the page has
    // been painted for the first time: that first paint is the program's start. The tools
    // extraction is let go at the same moment.
    void WaitForFirstPaint();
    void CreateRow(INFO_ROW_ITEM& row);

    // Called from the check thread (and by the first steps on the page's own): each goes
    // through the page's window, so the controls are changed on their own thread.
    void SetRowText(int row, const CString& text, bool red = false);
    void SetResultText(const CString& text, bool red);
    void SetStatusText(const CString& text);
    void SetProgress(int position);
    void SetGifPlaying(bool playing);
    void RedrawUnder(CWnd& control);
    LRESULT SendToMain(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostToMain(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    LOGFONTW m_rowFont = {};
    LOGFONTW m_textFont = {};
    std::atomic<bool> m_bClosing{false};
    enum { kFirstPaintTimer = 1 };   // WM_TIMER comes only when no paint waits
    HANDLE m_hFirstPaintOver = nullptr;   // set then, or when the page goes
};
