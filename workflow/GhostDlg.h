#pragma once
// The backup and restore page. The user picks a target for a backup of the system partition
// (Ghost or WIM) or an image to restore; the page makes sure the PE environment and the USB
// extension pack ("pesoft") are present, downloading them through the shared download protocol,
// then adds the PE boot entry, writes the task file for the installer inside WinPE and has the
// main window close the program with the reboot flag set.
#include <atomic>
#include "app/crypto/Md5Hash.h"
#include "controls/AdvancedEdit.h"
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "controls/MyRadioButton.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"
#include "workflow/DownloadRunner.h"
#include "workflow/PageDlg.h"

class CGhostDlg : public CPageDlg, private DownloadRunnerHost {
public:
    enum {
        kBackupId = 10701, kRestoreId = 10702, kChooseBackupId = 10703, kChooseRestoreId = 10704,
        kFormatGhoId = 10705, kFormatWimId = 10706, kBackupPathId = 10707, kRestorePathId = 10708,
        kStatusId = 10709,
    };
    enum PageState { kChoosing = 1, kWorking = 2 };
    enum Kind { kKindBackup = 1, kKindRestore = 2 };

    CGhostDlg();
    ~CGhostDlg() override;

    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The default backup folder, once the system check has chosen the download folder.
    void SetDefaultBackupPath();
    // Ends a running download when the user closes the program.
    void StopDownload();
    bool IsBusy() const override { return m_bBusy != 0; }
    void StopWork() override { StopDownload(); }

    void SetImageFormat(int format);
    void SetPageState(int state);
    // What the file dialogs hand over, with the checks that go with them.
    void ApplyChosenBackupPath(const CString& path);
    void ApplyChosenRestoreImage(const CString& path);

    // The work, each on a thread of its own.
    void PrepareTask();
    void FinishTask();
    static unsigned __stdcall PrepareThreadProc(void* page);
    static unsigned __stdcall FinishThreadProc(void* page);
    static unsigned __stdcall VerifyProgressThreadProc(void* page);

    int GetRunState() const { return m_runner.GetRunState(); }
    int GetPageState() const { return m_nPageState; }
    int GetImageFormat() const { return m_nImageFormat; }
    const CString& GetBackupPath() const { return m_strBackupPath; }
    const CString& GetRestorePath() const { return m_strRestorePath; }
    CDownloadRunner& Runner() { return m_runner; }

    // 1 while a backup or restore is under way.
    std::atomic<BYTE> m_bBusy{0};

    CPicStaticCtrl m_picFooter;
    CxSkinButton m_btnChooseBackup, m_btnChooseRestore, m_btnBackup, m_btnRestore;
    CColorText_Static m_txtBackupCaption, m_txtRestoreCaption;
    CAdvancedEdit m_editBackupPath, m_editRestorePath;
    CMyRadioButton m_radioGho, m_radioWim;
    CGIFControl m_gifWorking;
    CColorText_Static m_txtStatus;

private:
    // Work that the workers hand to the page's own thread, which owns the controls' timers.
    enum PageWork { kWorkChoosing = 1, kWorkStopAnimation = 2 };
    static constexpr UINT WM_GHOST_PAGE_WORK = WM_APP + 1;
    void SetStatus(const CString& text);
    void RunOnPageThread(UINT what);
    void ShowChoiceControls(bool show);
    void OnPaint();
    void OnFormat(int format);
    void OnBackup();
    void OnRestore();
    void OnChooseBackupPath();
    void OnChooseRestoreImage();
    void StartThread(unsigned(__stdcall* proc)(void*), HANDLE& handle);
    // A failed finishing step: the message box, then back to choosing, with no restart.
    void AbandonFinish(LPCWSTR message, LPCWSTR logReason);

    BOOL VerifyIfNeeded(COnlinefileinfo& record);
    void StartVerifyProgress(const COnlinefileinfo& record);
    void VerifyProgress();

    // DownloadRunnerHost
    void PostDownloadEvent(WPARAM wParam, LPARAM lParam) override;
    DownWrapper* StartEngine() override;
    void OnFileStarting(const tagDownloadTaskItem&) override {}
    void OnFileFinished(const tagDownloadTaskItem&) override {}
    void OnLinkFailed(const tagDownloadTaskItem&, LPARAM) override {}
    bool OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code) override;
    void OnEngineNotStarted() override;
    void OnAllDone() override;
    void OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info) override;
    void OnEnginePaused(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksBegin(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksEnd(const tagDownloadTaskItem& task) override;
    BOOL VerifyDownloadedFile(COnlinefileinfo& record) override;

    std::atomic<int> m_nPageState{kChoosing};
    std::atomic<int> m_nImageFormat{1};
    std::atomic<int> m_nKind{kKindBackup};
    CString m_strBackupPath;
    CString m_strRestorePath;
    HANDLE m_hPrepareThread = nullptr;
    HANDLE m_hFinishThread = nullptr;
    HANDLE m_hVerifyProgressThread = nullptr;
    CMd5Hash m_md5;
    std::atomic<BYTE> m_bVerifying{0};
    CString m_strVerifyingTitle;
    CDownloadRunner m_runner;
    LOGFONTW m_textFont = {};
};
