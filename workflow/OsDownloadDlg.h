#pragma once
// Step 4 of the wizard: the chosen image, its PE environment, driver pack and tools are checked,
// the missing ones downloaded one after another through the engine and verified, and the user
// then starts the install (or the page starts it by itself after a 10-second question).
#include <atomic>
#include "app/crypto/Md5Hash.h"
#include "controls/ColorText_Static.h"
#include "controls/HyperLink.h"
#include "controls/MyProgressCtrl.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"
#include "workflow/DownloadRunner.h"
#include "workflow/PageDlg.h"
#include "workflow/WizardStepBar.h"

// One label of the page: its control, text, colours, place, id and font height.
struct DOWNLOAD_LABEL_ITEM {
    CStatic* control = nullptr;
    CString text;
    COLORREF textColor = 0x676767;
    COLORREF backColor = 0xFFFFFF;
    BYTE transparent = 1;
    RECT rect = {};
    UINT id = 0;
    int fontHeight = 12;
};

// The byte count with two decimals and the unit that keeps it below 1024 ("1.50MB").
CString FormatFileSizeText(unsigned __int64 bytes);

// Posted to the page by the step that finds every file ready: the install question is due.
constexpr UINT WM_DOWNLOAD_ALL_READY = WM_DOWNLOAD_EVENT + 1;

class COsDownloadDlg : public CPageDlg, public DownloadRunnerHost {
public:
    enum { kIdle = CDownloadRunner::kIdle, kDownloading = CDownloadRunner::kRunning, kPaused = CDownloadRunner::kPaused };
    enum {
        kInstallId = 10109, kReselectId = 10112, kPauseId = 10113, kLabelIdBase = 10150, kAutoRebootId = 1020,
        kProgressId = 1024, kLabelCount = 11, kInstallQuestionTimer = 1,
    };
    // The label entries that change.
    enum { kStatusLabel = 0, kDirLabel = 2, kSpeedValue = 4, kTimeValue = 6, kSizeValue = 8, kStateValue = 10 };

    COsDownloadDlg();
    ~COsDownloadDlg() override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The preparation thread, started when the main window gets WM_START_DOWNLOAD_PREPARE.
    static unsigned __stdcall PrepareThreadProc(void* page);
    void StartPreparation();
    void PrepareTask();
    // Ends a running or paused download when the user closes the program.
    void StopDownload();
    // A paused download does not keep the install mode busy.
    bool IsBusy() const override { return GetRunState() == kDownloading; }
    void StopWork() override { StopDownload(); }
    // The download folder's link: its text and the folder it opens.
    void ShowFolderLink(const CString& folder);
    // The page counts as busy while this is kDownloading.
    int GetRunState() const { return m_runner.GetRunState(); }
    CDownloadRunner& Runner() { return m_runner; }

private:
    CDownloadRunner m_runner{*this};

public:
    // The runner's run state under the page's own name.
    std::atomic<int>& m_nRunState = m_runner.RunState();

    void OnPauseResume();
    void OnReselect();
    void OnInstall();
    // Every file is ready: the install question, once no other question stands open.
    void OnAllReady();
    void SetPageState(int state);
    void ResetProgress();
    BOOL VerifyIfNeeded(COnlinefileinfo& record);

    // The monitor's tick; the tests shorten it.
    void SetDownloadTiming(const DownloadTiming& timing) { m_runner.SetTiming(timing); }
    const CString& GetLabelText(int entry) const { return m_labels[entry].text; }

    HANDLE m_hPrepareThread = nullptr;
    // Entry 2 of the labels: the main window hands it the folder (ShowFolderLink).
    CHyperLink m_linkDownloadDir;
    CxSkinButton m_btnInstall, m_btnReselect, m_btnPause, m_chkAutoReboot;
    CMyProgressCtrl m_progress;

private:
    // DownloadRunnerHost
    void PostDownloadEvent(WPARAM wParam, LPARAM lParam) override;
    DownWrapper* StartEngine() override;
    void OnFileStarting(const tagDownloadTaskItem& task) override;
    void OnFileFinished(const tagDownloadTaskItem& task) override;
    void OnLinkFailed(const tagDownloadTaskItem& task, LPARAM code) override;
    bool OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code) override;
    void OnEngineNotStarted() override;
    void OnAllDone() override;
    void OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info) override;
    void OnEnginePaused(const tagDownloadTaskItem& task) override;
    void OnCompleteChecksBegin(const tagDownloadTaskItem& task) override;
    void OnCompleteChecksEnd(const tagDownloadTaskItem& task) override;
    BOOL VerifyDownloadedFile(COnlinefileinfo& record) override;

    void OnPaint();
    void CreateLabel(DOWNLOAD_LABEL_ITEM& label);
    void SetLabel(int entry, const CString& text);
    void SetValues(const CString& text);
    void SetProgress(int position);
    void ShowButton(CxSkinButton& button, bool show);
    void SetPauseFace(bool paused);
    void PrepareFile(COnlinefileinfo& record);
    // The page's questions, one at a time.
    int AskQuestion(LPCWSTR text, UINT type, BOOL autoClose = FALSE, int seconds = 0);
    // Asks the install question when it is due, no question is open and the finished download is
    // still the page's; while another question is open it waits (a timer looks again).
    void AskInstallWhenFree();
    // The MD5 of a file with its progress shown once a second.
    BOOL VerifyWithProgress(COnlinefileinfo& record, bool examination);
    static unsigned __stdcall VerifyProgressProc(void* page);
    void VerifyProgress();

    int m_nStep = 4;
    WizardStepBar m_stepBar;
    CPicStaticCtrl m_picTips;
    DOWNLOAD_LABEL_ITEM m_labels[kLabelCount];
    CMd5Hash m_md5;
    std::atomic<bool> m_bVerifying{false};
    HANDLE m_hVerifyDone = nullptr;      // set when a verification ends, so its progress thread stops at once
    HANDLE m_hVerifyThread = nullptr;
    bool m_bSizeShown = false;
    // The user's thread only: a question of the page stands open; the install question waits.
    bool m_bQuestionOpen = false;
    bool m_bInstallQuestionDue = false;
};
