#pragma once
// The page of the USB mode: the machine's USB disks, the four making modes, and every USB job
// of the program, each started on a worker thread behind the busy face. Three faces: the
// selection (list, modes, tool buttons), the OS choice (two image lists behind tab radios, shown
// before a making with a system image) and the busy face (an animation and two status lines).
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "app/crypto/Md5Hash.h"
#include "classlib/CEvent.h"
#include "classlib/CString.h"
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "controls/MyRadioButton.h"
#include "controls/MyUsbOsListbox.h"
#include "controls/MyusbListbox.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"
#include "disk/UsbDiskManager.h"
#include "usbmaker/DiskToolStep.h"
#include "usbmaker/UltraIsoWindows.h"
#include "usbmaker/MakingModes.h"
#include "usbmaker/StickGuard.h"
#include "usbmaker/StickWriter.h"
#include "workflow/DownloadRunner.h"
#include "workflow/UsbPage.h"

// The page's faces.
enum UsbPageState { kUsbPageSelection = 1, kUsbPageOsChoice = 2, kUsbPageBusy = 3 };

// How a stick is made.
enum UsbMakeMode { kUsbMakeSmart = 0, kUsbMakeCompatible = 1, kUsbMakeFast = 2, kUsbMakeIso = 3 };

// Task kinds of the page's download list: the PE files come first, then the system image and the
// network driver, which may still download while the stick is made.
enum UsbTaskKind { kUsbTaskPe = 0, kUsbTaskImage = 1, kUsbTaskDriver = 2 };

class CUsbMaker : public CUsbPage, private DownloadRunnerHost, public DiskToolHost {
public:
    enum {
        kShowUsbHddId = 1020,
        kMakeId = 10601, kMakeWithOsId = 10602, kUsbOnlyId = 10603, kInitStickId = 10605, kConvertId = 10606,
        kHotkeyId = 10607, kUsbListId = 10608, kLocalPeId = 10609,
        kModeSmartId = 10610, kModeCompatibleId = 10611, kModeFastId = 10612, kModeIsoId = 10613,
        kBootTestId = 10614, kBootTestBiosId = 10615, kBootTestEfiId = 10616, kUpgradeId = 10617,
        kMsdnListId = 10618, kOptimisedListId = 10619, kMsdnTabId = 10620, kOptimisedTabId = 10621,
    };
    // m_nOsTab: which list the OS choice shows.
    enum { kNoOsTab = 0, kMsdnOsTab = 1, kOptimisedOsTab = 2 };

    CUsbMaker();
    ~CUsbMaker() override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // For the main window.
    void RefreshUsbList() override;
    void UpdateLocalPeState() override;
    void FillOsLists() override;
    void StopDownloadTask() override;
    bool EndWorkers() override;
    bool IsBusy() const override { return m_bPageBusy != FALSE; }
    // The user closed the program: the job stops (see StopJob).
    void StopWork() override { StopJob(); }
    // The job under way ends before its next step: the download and the file check stop, the
    // stick guard refuses every further call, no tool starts, no copy, no box; a tool that is
    // running is left to itself. For the program's close only: the page goes away next.
    void StopJob();
    bool IsJobStopping() const { return m_bClosing; }

    // Switches the face; from a worker thread too (the change is made on the page's thread).
    // refresh re-reads the USB list on entering the selection.
    void SetPageState(int state, BOOL refresh);
    // The local-PE button's pictures for the installed state.
    void UpdateLocalPeButton();
    // Every drive letter of the stick selected in the list ("E:F:"); empty when none is.
    CString GetSelectedUsbLetters();

    // The jobs, each the body of a worker thread.
    void CheckDownloads();
    void MakeStick();
    void ToggleLocalPe();
    void InitStick();
    void ConvertToNtfs();
    // Boots the stick of m_nDiskNumber in the emulator with m_nBootFirmware; returns when the
    // emulator has ended (or the page goes away).
    void TestBootInQemu();

    // The download check of one file: TRUE when it must be downloaded.
    BOOL CheckFileNeedsDownload(COnlinefileinfo& record);
    // A check of the record's file with its percentage shown by the check-progress thread,
    // which starts and ends here; check's result.
    BOOL CheckWithProgress(COnlinefileinfo& record, const std::function<BOOL()>& check);
    void ShowVerifyProgress();
    // The stick selected in the list can be opened for writing; its number is kept. For the
    // emulator's test boot, which writes nothing; a job that writes opens the agreed stick.
    BOOL OpenSelectedDisk();
    // The stick agreed to is still there (the guard confirms it) and can be opened for writing;
    // its number is kept.
    BOOL OpenAgreedDisk();
    // What the list shows of its selected stick; none when nothing is selected.
    std::optional<StickIdentity> SelectedStick();
    // The user agreed to that stick (or to none): every destructive call of the job that
    // follows checks that it is still that stick.
    void AgreeToStick(const std::optional<StickIdentity>& identity);
    // Writes one file into the UD area of the stick with fbinst, its progress read from the
    // tool's console. TRUE only when fbinst ended with 0.
    BOOL RunToolWithConsoleProgress(const CString& fbinstPath, const CString& filePath, const CString& status,
                                    const CString& udName);
    // What fbinst's info says of the stick's UD area (UdSizeResult), its data size in MB.
    int FbinstQueryUdSize(const CString& fbinstPath, unsigned int* sizeMb);
    // A tool step of the making thread, with the page as its host.
    DiskToolStep MakeToolStep() { return DiskToolStep(*this, m_toolRunner, m_diskToolTiming); }

    // DiskToolHost
    bool IsDebugMode() const override;
    // A box of a worker; none once the job stops.
    void ShowBox(const CString& text, UINT type, BOOL autoClose, int seconds) override;
    // Cut short once the job stops.
    void Pause(DWORD milliseconds) override { PauseUnlessClosing(milliseconds); }

    // Copies a downloaded catalogue file with a progress text into a local folder (an ISO tree)...
    BOOL CopyFileWithProgress(COnlinefileinfo& record, const CString& target);
    // ...or onto the stick, through its door.
    BOOL CopyFileWithProgress(COnlinefileinfo& record, StickWriter& stick, const CString& pathOnStick);
    // The only way the job under way writes onto a volume of the agreed stick: pinned to the
    // partition under the letter now, or to the one at place.
    StickWriter StickOnVolume(const CString& volume);
    StickWriter StickOnVolume(const CString& volume, const VolumePlace& place);
    static DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER,
                                              LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID page);
    // Lays out the boot tree of a PE record in a folder for its ISO; with EFI the EFI loader and
    // store too. FALSE when the record's file or a store it needs is missing.
    BOOL StagePeIsoFiles(int record, const CString& folder, BOOL withEfi);
    // Builds the ISO of one PE record (its staged tree) at isoPath; FALSE when it could not.
    BOOL BuildPeIso(int record, const CString& isoPath, BOOL withEfi);
    // The ISO mode's one image: every boot file staged, then built at isoPath.
    BOOL BuildStickIso(const CString& isoPath);
    BOOL StageStickIsoFiles(const CString& folder);
    // oscdimg on a staged folder, with the BIOS boot image and with EFI the EFI one.
    BOOL RunOscdimg(BOOL withEfi, const CString& label, const CString& folder, const CString& isoPath);
    // The making modes' start: the debug note of the target disk, fbinst's raw wipe, then GDisk's
    // delete-all, whose outcome is given.
    ToolRunOutcome WipeStickForMaking(DiskToolStep& step, const CString& tools);
    // A box of the making's debug mode (nothing otherwise).
    void ShowDebugNote(const CString& text);
    // The making modes. Until every mode is here, tests may stand in for them all (set before a
    // making starts); a stand-in leaves the stick's letter in m_strStickLetter as a mode does.
    MakingProcedure m_makingStandIn;
    BOOL MakeCompatible();
    BOOL MakeFast();
    BOOL MakeIso();
    BOOL UpgradeStick();
    // The upgrade's checks were passed and the stick written to: its FALSE is a failure, not a
    // refusal, and the user is told so.
    std::atomic<bool> m_bUpgradeBegun{false};
    // The ISO mode's disk showed no letter to name it to the writer by (a USB hard disk, wiped).
    std::atomic<bool> m_bIsoStickWithoutLetter{false};
    // The upgrade ended (or may end) with the data partition behind the EFI partition in front.
    std::atomic<bool> m_bDataPartitionHidden{false};
    // A stick that an earlier upgrade left with its EFI partition in front gets its data partition
    // back in front first, and is seen afresh; false when it stayed hidden.
    bool BringBackDataPartition(DiskToolStep& step, const CString& tools);
    // What the stick's table says at the end of a failed upgrade that left the data partition
    // behind: a tool of an earlier run may have put it back under the job. True (hidden, as the
    // job believes) unless the agreed stick is there and its table is in order.
    bool StillLeftHalfUpgraded();
    // The upgrade refused a stick whose UD area cannot take the new files.
    std::atomic<bool> m_bUdAreaTooSmall{false};
    // Entries at the root of the EFI partition that this program never writes: kept by the
    // upgrade, or the reason it stopped (a partition that is not FAT32).
    std::vector<CString> m_arrKeptOnEfi;
    std::vector<CString> m_arrStoppedForOnEfi;
    // An upgrade that fails with the data partition behind the EFI partition puts it back in
    // front once more; FALSE, with m_bDataPartitionHidden telling whether that worked.
    BOOL PutDataPartitionBackAfterFailure(DiskToolStep& step, const CString& bootice);
    // The one box that ends an upgrade, from what the job knows at its end.
    void ShowUpgradeEnd(bool upgraded);
    // The steps of the modes that partition the stick (compatible and fast).
    // A stick agreed to, and the PE records a layout is computed from.
    bool CanLayOutStick() const;
    // GDisk's EFI partition at the end of the stick, its letter then into m_strStickLetter.
    BOOL CreateEfiPartition(DiskToolStep& step, const CString& gdisk, int sizeMb);
    // The letter of partition 1 into m_strStickLetter; FALSE when it has none.
    BOOL FindEfiPartitionLetter();
    void CopyPeImagesToEfiPartition(StickWriter& efi);
    // The boot folders hidden and the marker file written.
    void MarkStickBootFolders(StickWriter& stick);
    // grub4dos's files ("boot/*", then "grldr") released from the UD pack onto the volume;
    // FALSE when a release fails or the volume is no longer the stick's.
    BOOL ReleaseUdPackFiles(DiskToolStep& step, const CString& fbinst, StickWriter& stick);
    // The data partition's letter into m_strStickLetter: the stick's one letter, or that of the
    // partition of this number when it shows several. FALSE when it shows none.
    BOOL FindDataPartitionLetter(int partitionNumber);
    // The data partition labelled with the OEM label (the short one on legacy Windows). FALSE
    // only when the guard refused the volume: the stick changed, and the job ends.
    BOOL LabelDataPartition();
    // The compatible mode's UD area; FALSE when a file that goes there could not be written.
    BOOL WriteUdAreaFiles(const CString& fbinst);
    bool WriteUdFile(const CString& fbinst, const CString& file, const CString& status, const CString& udName);
    // Steps shared by the modes with a UD area (compatible, upgrade): bootice's partition entries
    // in disk order (the data partition first), the UD area made anew with an extended part of
    // extendedMb, and the compatible boot files placed with the boot folders marked.
    ToolRunOutcome PutPartitionsInDiskOrder(DiskToolStep& step, const CString& bootice);
    ToolRunOutcome RebuildUdArea(DiskToolStep& step, const CString& fbinst, int extendedMb);
    void PlaceCompatibleBootFiles(const CString& tools, StickWriter& efi);

    void SetUpperStatus(const CString& text) override { m_txtStatusUpper.SetWindowText(text); }
    void SetLowerStatus(const CString& text) { m_txtStatusLower.SetWindowText(text); }
    // The download monitor's tick; tests shorten it.
    void SetDownloadTiming(const DownloadTiming& timing) { m_runner.SetTiming(timing); }
    const DownloadTaskList& GetTasks() const { return m_runner.GetTasks(); }

    static unsigned __stdcall InfoCheckThreadProc(void* page);
    static unsigned __stdcall MakeThreadProc(void* page);
    static unsigned __stdcall VerifyProgressThreadProc(void* page);
    static unsigned __stdcall LocalPeThreadProc(void* page);
    static unsigned __stdcall InitStickThreadProc(void* page);
    static unsigned __stdcall ConvertThreadProc(void* page);
    static unsigned __stdcall BootTestThreadProc(void* page);

    CUsbDiskManager m_usbDiskManager;
    CMyusbListbox m_lstUsb;
    CColorText_Static m_txtUsbCaption;
    CPicStaticCtrl m_picNoUsb;
    CPicStaticCtrl m_picPrompt;
    CxSkinButton m_btnShowUsbHdd;
    BOOL m_bShowUsbHdd = FALSE;
    CxSkinButton m_btnMake, m_btnMakeWithOs, m_btnUsbOnly, m_btnInitStick, m_btnUpgrade, m_btnConvert, m_btnHotkey,
        m_btnLocalPe, m_btnBootTest, m_btnModeSmart, m_btnModeCompatible, m_btnModeFast, m_btnModeIso;
    std::atomic<int> m_nPageState{kUsbPageSelection};
    // No image chosen yet: "制作U盘带系统" then asks for one.
    int m_nUsbOsIndex = -1;
    CMyUsbOsListbox m_lstOptimisedOs, m_lstMsdnOs;
    CMyRadioButton m_radOptimisedTab, m_radMsdnTab;
    int m_nOsTab = kMsdnOsTab;
    BOOL m_bHideOsTabs = FALSE;
    CColorText_Static m_txtStatusUpper, m_txtStatusLower;
    CGIFControl m_gifBusy;
    std::atomic<BOOL> m_bWithSystem{FALSE};
    std::atomic<BOOL> m_bUpgrade{FALSE};
    HANDLE m_hInfoCheckThread = nullptr;
    std::atomic<BOOL> m_bLocalPeMode{FALSE};
    HANDLE m_hLocalPeThread = nullptr;
    std::atomic<int> m_nDiskNumber{-1};
    CString m_strStickLetter;
    std::atomic<BOOL> m_bMaking{FALSE};
    HANDLE m_hInitThread = nullptr, m_hConvertThread = nullptr;
    std::atomic<BOOL> m_bPageBusy{FALSE};
    std::atomic<int> m_nMakeMode{kUsbMakeSmart};
    CString m_strSelectedLetters;
    std::atomic<int> m_nBootFirmware{0};
    std::atomic<BOOL> m_bBootTestRunning{FALSE};
    HANDLE m_hBootTestThread = nullptr;
    HANDLE m_hMakeThread = nullptr;
    HANDLE m_hVerifyThread = nullptr;
    CMd5Hash m_md5;
    std::atomic<bool> m_bHashing{false};
    // The download list is under way: from the end of the check until the list is settled.
    std::atomic<BOOL> m_bDownloading{FALSE};
    std::atomic<BOOL> m_bCopying{FALSE};
    // The add-on pack's, the system image's and the driver's download was given up for the job
    // under way: its last box says so.
    std::atomic<bool> m_bAddOnGivenUp{false};
    std::atomic<bool> m_bImageGivenUp{false};
    std::atomic<bool> m_bDriverGivenUp{false};
    // The download list of the job under way has handed over to its worker.
    std::atomic<bool> m_bWorkerStarted{false};
    CString m_strCopyName;
    // The copy's progress text last put on the status line: the platform calls back per chunk,
    // and a text sent to the line across threads each time holds up the page.
    CString m_strCopyProgressShown;
    // The record being checked or downloaded, and the title its check shows.
    std::atomic<COnlinefileinfo*> m_pCurrentFile{nullptr};
    CString m_strVerifyingTitle;
    // Set when the system image, and the network driver, is on the disk or will not come.
    CEvent m_evtImageReady, m_evtDriverReady;
    CString m_strUdBootDir = L"BOOT/", m_strUdGrubDir = L"BOOT/GRUB/", m_strUdImgsDir = L"BOOT/IMGS/";
    // The stick the user agreed to for the job under way.
    std::unique_ptr<StickGuard> m_pStickGuard;
    // How the disk tools run and how long a tool step pauses; tests change both.
    ToolRunner m_toolRunner = ProcessToolRunner([this] { return m_bClosing.load(); });
    DiskToolTiming m_diskToolTiming;
    UltraIsoTiming m_ultraIsoTiming;

private:
    // The tests' stand-in for a program started again after a close: the page forgets the close.
    friend struct UsbMakerStartedAgain;
    void CreateControls();
    BOOL CopyWithProgress(const CString& source, const CString& title, const CString& target);
    void OnPaint();
    void ApplyPageState(int state, BOOL refresh);
    void LeaveFace(int state);
    void EnterFace(int state, BOOL refresh);
    void EnableDiskButtons(BOOL enable);
    // Shows the tab radios that "usborder-mask" and its flags ask for.
    void ShowOsTabs();
    CMyUsbOsListbox* ListOfTab(int tab);
    CMyRadioButton* RadioOfTab(int tab);

    // The commands.
    bool OnCommand(UINT id);
    void OnModeRadio(UINT id);
    // The making mode of the radio the user sees checked.
    int ModeShownChecked() const;
    void OnMake();
    void OnMakeWithOs();
    void OnMakeUsbOnly();
    void OnUpgrade();
    void OnLocalPe();
    void OnInitStick();
    void OnConvertNtfs();
    void OnToggleRemovableHdd();
    void OnHotkeyQuery();
    void OnBootTestMenu();
    void OnBootTest(UINT id);
    void OnOsTab(int tab);
    // A box of a job's start (its question), during which no other job command is taken.
    int ShowJobQuestionBox(const wchar_t* text, UINT type);
    // Busy face, then the job on a new thread.
    void StartJob(unsigned(__stdcall* procedure)(void*), HANDLE& thread);
    // The worker that the download list hands over to: the making, or the local PE. False when
    // this job's was started already.
    bool StartWorker();
    void SetReadyEvent(int kind);
    // The box of a job whose stick the guard refused: the reason, or lostText for a stick gone.
    void ShowStickRefused(const wchar_t* lostText);
    // Waits for a file the making copies, until it is ready or the page goes away.
    void WaitForReady(CEvent& ready);
    // Sleeps in short steps; false as soon as the page is going away.
    bool PauseUnlessClosing(DWORD milliseconds);

    // DownloadRunnerHost
    void PostDownloadEvent(WPARAM wParam, LPARAM lParam) override;
    DownWrapper* StartEngine() override;
    void OnFileStarting(const tagDownloadTaskItem& task) override;
    void OnFileFinished(const tagDownloadTaskItem& task) override;
    void OnLinkFailed(const tagDownloadTaskItem&, LPARAM) override {}
    bool OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code) override;
    void OnEngineNotStarted() override;
    void OnAllDone() override;
    void OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info) override;
    void OnEnginePaused(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksBegin(const tagDownloadTaskItem&) override {}
    void OnCompleteChecksEnd(const tagDownloadTaskItem& task) override;
    BOOL VerifyDownloadedFile(COnlinefileinfo& record) override;

    CDownloadRunner m_runner;
    // The page is going away: a making that waits for a download stops waiting.
    std::atomic<bool> m_bClosing{false};
    // A job's question is open (the page's thread only).
    bool m_bJobQuestionOpen = false;
};
