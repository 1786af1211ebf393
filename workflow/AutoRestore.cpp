/*
 * Runs the unattended restore in two threads. OnInitDialog builds the animation and the status
 * line, then starts RestoreThreadProc; its DoAutoRestore and FinishRestore do every check, copy,
 * question and write on that worker. The worker reaches the window only by sending
 * WM_RESTORE_ANIMATION, setting the status text and posting WM_RESTORE_TASK_END, and OnMessage
 * turns those into Play/Stop and EndDialog. Every way out goes through End, directly or through
 * Refuse, so the exit code is stored before the modal loop can return, and the destructor joins
 * the worker before the dialog goes away.
 */
#include "workflow/AutoRestore.h"
#include <process.h>
#include <shlobj.h>
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "app/util/PathUtil.h"
#include "classlib/SystemErrorText.h"
#include "controls/MyMessageBox.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"
#include "disk/Storage.h"
#include "resources/resource.h"
#include "workflow/AutoTaskFile.h"
#include "workflow/FileVerification.h"
#include "workflow/PrivateMessages.h"
#include "workflow/RestoreArguments.h"
#include "workflow/RestoreImageFile.h"
#include "workflow/ThreadJoin.h"

namespace {
// Posted by the restore worker when it is done: wParam 0 ends with OK, else with Cancel.
constexpr UINT WM_RESTORE_TASK_END = WM_USER + 110;
// The worker's request to start or stop the animation, whose timer belongs to this thread.
constexpr UINT WM_RESTORE_ANIMATION = WM_APP + 1;

// A negative height asks for a character height of 14 pixels rather than a cell height.
LOGFONTW StatusFont()
{
    LOGFONTW font = {};
    font.lfHeight = -14;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpyW(font.lfFaceName, L"微软雅黑");
    return font;
}

// Exact, case-sensitive matches on the name GetOsVersionName gives back; any other name, an empty
// one included, is not legacy.
bool IsLegacyOsName(const CString& name)
{
    return name == L"WIN2000" || name == L"WINXP" || name == L"WIN2003";
}
}  // namespace

CAutoRestore::CAutoRestore() : CDialogEx(IDD_AUTO_RESTORE)
{
}

// The worker uses this dialog through its pointer until it returns, so the dialog must outlive it.
CAutoRestore::~CAutoRestore()
{
    JoinWorkerThread(m_hRestoreThread);
}

BOOL CAutoRestore::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Sized without moving it, so that the modal loop centres it on the screen.
    SetWindowPos(nullptr, 0, 0, 518, 168, SWP_NOMOVE | SWP_NOZORDER);

    // Both controls are centred in the 518-pixel width: the 80-pixel animation starts at (518 -
    // 80) / 2 = 219, and the 400-pixel status line at (518 - 400) / 2 = 59.
    m_gifLoading.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {219, 30, 299, 110}, this, static_cast<UINT>(-1));
    m_gifLoading.Load(L"res/rebootloading.gif");

    m_txtStatus.Create(L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, {59, 120, 459, 140}, this, kStatusId);
    m_txtStatus.SetFontIndirect(StatusFont());
    m_txtStatus.SetTextColor(0x333333);
    // The dialog's own face behind the text, so that a shorter status leaves nothing behind.
    m_txtStatus.SetBkColor(::GetSysColor(COLOR_BTNFACE));

    // When _beginthreadex fails it returns 0. End then posts the Cancel end, so the dialog closes
    // with kExitNoWorkerThread as soon as its modal loop runs.
    m_hRestoreThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, RestoreThreadProc, this, 0, nullptr));
    if (!m_hRestoreThread) {
        g_MyLog.Log(1, L"restore: the worker thread could not be started (%s)", SystemErrorText(::GetLastError()).GetString());
        End(kExitNoWorkerThread);
    }
    return TRUE;
}

BOOL CAutoRestore::PreTranslateMessage(MSG* pMsg)
{
    return IsSwallowedDialogKey(pMsg);
}

bool CAutoRestore::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    // wParam 0 is posted only by End(kExitDone); it is the one case that closes with IDOK.
    case WM_RESTORE_TASK_END:
        result = OnTaskEnd(wParam);
        return true;
    // Sent by SetAnimation so that Play and Stop run on the dialog's thread; wParam 1 starts the
    // animation, 0 stops it.
    case WM_RESTORE_ANIMATION:
        if (wParam)
            m_gifLoading.Play();
        else
            m_gifLoading.Stop();
        result = 0;
        return true;
    case WM_COMMAND:
        // Only the worker ends the dialog: a close request would leave it running without a window.
        if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            result = 0;
            return true;
        }
        break;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

LRESULT CAutoRestore::OnTaskEnd(WPARAM wParam)
{
    EndDialog(wParam == 0 ? IDOK : IDCANCEL);
    return 0;
}

unsigned __stdcall CAutoRestore::RestoreThreadProc(void* dialog)
{
    static_cast<CAutoRestore*>(dialog)->DoAutoRestore();
    return 0;
}

void CAutoRestore::SetStatus(const CString& text)
{
    g_MyLog.Log(1, L"restore: status %s", text.GetString());
    m_txtStatus.SetWindowText(text);
}

void CAutoRestore::SetAnimation(bool playing)
{
    // SendMessage rather than PostMessage makes the worker wait until the dialog thread has
    // started or stopped the animation.
    SendMessage(WM_RESTORE_ANIMATION, playing ? 1 : 0);
}

void CAutoRestore::End(RunExitCode code)
{
    // The code is stored before the post, so ExitCode already holds it when EndDialog ends the
    // modal loop. The field is atomic because the worker writes it and the dialog's thread reads
    // it.
    m_exitCode = code;
    PostMessage(WM_RESTORE_TASK_END, code == kExitDone ? 0 : 1, 0);
}

// The dialog stays open under the box, which can take up to 5 seconds; only after the box does End
// post the Cancel end.
void CAutoRestore::Refuse(LPCWSTR message, const CString& logReason, RunExitCode code)
{
    g_MyLog.Log(1, L"restore: %s", logReason.GetString());
    ShowMyMessageBox(message, MB_ICONERROR, TRUE, 5);
    End(code);
}

void CAutoRestore::DoAutoRestore()
{
    CVarnixApp& app = theApp;
    SetAnimation(true);
    SetStatus(L"正在检测磁盘信息");
    // The storage names the Windows folder: a simulated machine keeps Windows on its own drive.
    const CString windowsFolder = Storage().GetWindowsDirectory();
    // With no Windows folder named, the system drive kept from before is used.
    if (!windowsFolder.IsEmpty())
        app.m_strSystemDrive = windowsFolder.Left(2);
    // Refreshed before the partitions are searched, so the system drive is looked up on the
    // machine as it is now.
    app.m_pDiskManager->Refresh();

    const auto& partitions = app.m_pDiskManager->m_arrPartitions;
    // Reset to -1 before the search; it stays -1 when no partition's letter equals the system
    // drive exactly.
    app.m_nSystemPartition = -1;
    for (int i = 0; i < partitions.GetSize(); ++i) {
        if (partitions[i].driveLetter == app.m_strSystemDrive) {
            app.m_nSystemPartition = i;
            break;
        }
    }
    if (app.m_nSystemPartition < 0) {
        Refuse(L"未找到系统分区,软件将自动退出.", L"no partition carries the system drive " + app.m_strSystemDrive,
               kExitNoSystemPartition);
        return;
    }
    // Any non-zero partition style counts as GPT. The flag is only ever set here, never cleared.
    if (partitions[app.m_nSystemPartition].partitionStyle != 0)
        app.m_bGptSystemDisk = TRUE;
    app.m_bLegacyOs = IsLegacyOsName(GetOsVersionName(app.m_strSystemDrive));

    app.m_strDownloadDir = app.m_pDiskManager->ChooseImageFolder(app.m_strOemDirName, app.m_nSystemPartition, 8192.0);
    // The folder is judged by m_nStorageMode rather than by the returned path: mode 0 stops the
    // run before anything is written.
    if (app.m_nStorageMode == 0) {
        Refuse(L"未找到可用的目录路径,软件将自动退出.", L"no usable download folder", kExitNoDownloadFolder);
        return;
    }
    app.WriteDownloadDirInfo();

    SetStatus(L"正在检测PE文件信息");
    app.BuildPeEnvironmentList();
    SetPePaths(app.m_strDownloadDir, app.m_strOemPrefix + L"pe.key", app.m_strOemPrefix + L"pe", app.m_strPersonalKey,
               app.m_strExeDir);
    int chosenPe = -1;
    // Only the first three PE records are tried, in order. A record in state 0 is checked on disk
    // first and counts once it reaches state 2. For example, on a GPT system disk with records 0
    // and 1 both in state 2, record 0 is passed over and record 1 is chosen.
    for (int i = 0; i < 3 && i < app.m_arrPeRecords.GetSize(); ++i) {
        COnlinefileinfo& record = app.m_arrPeRecords[i];
        if (record.state == 0)
            CheckLocalFiles(record);
        // The first environment cannot boot a GPT system disk.
        if (record.state == 2 && !(i == 0 && app.m_bGptSystemDisk)) {
            chosenPe = i;
            break;
        }
    }
    if (chosenPe < 0) {
        Refuse(L"未发现可用的PE文件,软件将自动退出.", L"no verified PE environment in " + app.m_strDownloadDir,
               kExitNoVerifiedPe);
        return;
    }
    app.m_nPeIndex = chosenPe;

    SetStatus(L"正在检测镜像文件");
    // The third command-line argument names the image and the fourth names its index; either may
    // be absent.
    CString imagePath = ResolveRestoreImagePath(__argc > 2 ? __wargv[2] : nullptr, app.m_strExeDir);
    ULONGLONG imageSize = 0;
    // An empty refusal means the image is accepted; the call also fills imageSize, and the copy
    // later checks against that size.
    const CString refusal = RefusalOfRestoreImage(app, imagePath, imageSize);
    if (!refusal.IsEmpty()) {
        Refuse(L"指定的镜像文件不存在,软件将自动退出.", L"the image " + imagePath + L" " + refusal, kExitImageRefused);
        return;
    }
    // The installer rewrites the system partition: an image kept there would be lost under it.
    if (ImageOnSystemDrive(imagePath, app.m_strSystemDrive)) {
        Refuse(L"当前系统跟还原文件在同一个分区,软件将自动退出.",
               L"the image " + imagePath + L" lies on the system partition", kExitImageOnSystemPartition);
        return;
    }
    const bool copyImage = ImageNeedsCopy(PathDrivePart(imagePath), partitions);
    const CString indexText = RestoreIndexText(__argc > 3 ? __wargv[3] : nullptr);
    g_MyLog.Log(1, L"restore: image %s, index %s, %s", imagePath.GetString(), indexText.GetString(),
                copyImage ? L"copied into the download folder first" : L"restored where it lies");

    // The last chance to stop: nothing has been written before this box, and any answer other than
    // IDYES, the box's own timeout included, ends without a restart.
    if (ShowMyMessageBox(L"所有文件准备就绪,稍候会自动重启完成安装,确定要继续么?", MB_ICONQUESTION | MB_YESNO, TRUE, 10) !=
        IDYES) {
        g_MyLog.Log(1, L"restore: not confirmed; nothing written");
        End(kExitNotConfirmed);
        return;
    }

    if (copyImage) {
        const CString target = app.m_strDownloadDir + L"\\" + GetFileNamePart(imagePath);
        if (!CopyImageFile(imagePath, target, imageSize)) {
            Refuse(L"镜像文件复制出错,软件将自动退出.", L"the image could not be copied to " + target, kExitCopyFailed);
            return;
        }
        // From here on the copy in the download folder is the image, both for the task file and
        // for the restore.
        imagePath = target;
    } else if (!::PathFileExistsW(imagePath)) {
        Refuse(L"镜像文件复制出错,软件将自动退出.", L"the image " + imagePath + L" is gone", kExitCopyFailed);
        return;
    }

    // A copied image lies in the download folder, so its file name is enough. An image left in
    // place keeps its path without the drive, e.g. "E:\img\win.wim" gives "\img\win.wim".
    const CString imageValue = copyImage ? GetFileNamePart(imagePath) : TaskImagePathWithoutDrive(imagePath);
    // FinishRestore has already refused and ended the dialog when it returns false.
    if (!FinishRestore(imageValue, indexText))
        return;
    SetStatus(L"任务完成,等待重启");
    SetAnimation(false);
    // Set only on this full-success path, just before the OK end.
    app.m_bRebootOnExit = TRUE;
    End(kExitDone);
}

bool CAutoRestore::FinishRestore(const CString& imageValue, const CString& indexText)
{
    CVarnixApp& app = theApp;
    SetStatus(L"正在添加PE引导");
    app.WritePeNameInfo();
    // Relies on DoAutoRestore having set m_nPeIndex to the verified record.
    SetPeImagePath(GetLocalFilePath(app.m_arrPeRecords[app.m_nPeIndex]));
    // The entries run bcdedit from the tools folder, which the extraction may still be filling.
    if (!WaitForToolsExtraction(kToolsExtractionWaitMs))
        g_MyLog.Log(1, L"restore: the tools extraction has not finished; adding the entries anyway");
    // A restart without the entry would boot the old system and leave the task undone.
    if (!app.m_pDiskManager->AddPeBootEntries(0)) {
        CString reason;
        const RunExitCode code = ExitCodeOfFailedBootEntries(*app.m_pDiskManager, reason);
        Refuse(L"添加PE引导失败,软件将自动退出.", reason, code);
        return false;
    }

    SetStatus(L"正在生成自动化任务配制文件");
    const AutoTaskValues values = {app.m_strTaskAuto, imageValue, indexText};
    // The marker comes first; if it cannot be made, the task file is not written at all.
    if (!CreateEmptyMarkerFile(SystemDriveMarkerPath(app.m_strSystemDrive)) ||
        !WriteSetupTaskFile(app.m_strDownloadDir + L"\\" + app.m_strTaskFileName, app.m_strPersonalKey, values)) {
        Refuse(L"生成自动化任务配制文件失败,软件将自动退出.", L"the task file could not be written", kExitTaskNotWritten);
        return false;
    }
    g_MyLog.Log(1, L"restore: task written for %s, index %s", imageValue.GetString(), indexText.GetString());
    return true;
}

BOOL CAutoRestore::CopyImageFile(const CString& source, const CString& target, ULONGLONG sourceSize)
{
    // A missing source fails without touching the target.
    if (!::PathFileExistsW(source))
        return FALSE;
    const CString folder = GetParentDirectory(target);
    if (folder.IsEmpty())
        return FALSE;
    if (!::PathFileExistsW(folder))
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
    // The result of SHCreateDirectoryExW is not used; the folder is checked again instead, so a
    // folder that exists by now counts however it came to be.
    if (!::PathFileExistsW(folder))
        return FALSE;
    // A file of that name already there is this image only when it holds the image's bytes.
    if (::PathFileExistsW(target)) {
        if (GetFileSize64(target) == sourceSize && SameFileContent(source, target)) {
            g_MyLog.Log(1, L"restore: the download folder already holds this image as %s", target.GetString());
            return TRUE;
        }
        g_MyLog.Log(1, L"restore: %s is another file; the copy replaces it", target.GetString());
    }
    // The name that CopyProgressRoutine puts in front of the progress text.
    m_strCopyName = L"镜像文件";
    // Copied beside the target first, so that neither a failed copy nor a short one replaces it.
    const CString partial = target + L".copying";
    // A partial file left by an earlier run is removed first; COPY_FILE_FAIL_IF_EXISTS would
    // otherwise make the copy fail.
    DeleteFileForce(partial);
    if (!::CopyFileExW(source, partial, CopyProgressRoutine, this, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
        g_MyLog.Log(1, L"restore: copying %s to %s failed (%s)", source.GetString(), partial.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        DeleteFileForce(partial);
        return FALSE;
    }
    // The source may have changed since it was checked, or the disk may have ended the copy early.
    const ULONGLONG copiedSize = GetFileSize64(partial);
    // For example, a source measured at 4,500,000,000 bytes whose copy holds 4,294,967,296 bytes
    // is thrown away rather than used.
    if (copiedSize != sourceSize) {
        g_MyLog.Log(1, L"restore: the copy of %s holds %I64u bytes where the image had %I64u", source.GetString(),
                    copiedSize, sourceSize);
        DeleteFileForce(partial);
        return FALSE;
    }
    // The file it replaces may be read-only or hidden.
    if (::PathFileExistsW(target))
        ::SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    // The copy takes the target's name only after it is complete and its size matches.
    if (!::MoveFileExW(partial, target, MOVEFILE_REPLACE_EXISTING)) {
        g_MyLog.Log(1, L"restore: %s could not take the place of %s (%s)", partial.GetString(),
                    target.GetString(), SystemErrorText(::GetLastError()).GetString());
        DeleteFileForce(partial);
        return FALSE;
    }
    return TRUE;
}

DWORD CALLBACK CAutoRestore::CopyProgressRoutine(LARGE_INTEGER totalSize, LARGE_INTEGER transferred, LARGE_INTEGER,
                                                 LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID data)
{
    // Called on the worker thread from inside CopyFileExW; returning PROGRESS_CONTINUE lets the
    // copy go on.
    auto* dialog = static_cast<CAutoRestore*>(data);
    // Once per chunk: shown, not logged.
    dialog->m_txtStatus.SetWindowText(
        FormatCopyProgressText(dialog->m_strCopyName, transferred.QuadPart, totalSize.QuadPart));
    return PROGRESS_CONTINUE;
}
