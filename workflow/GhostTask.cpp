// The backup page's work: the preparation of the PE environment and the extension pack, their
// downloads through the shared protocol, and the finishing worker that adds the boot entry and
// writes the task file.
#include <process.h>
#include <shlwapi.h>
#include <cmath>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"
#include "workflow/AutoTaskFile.h"
#include "workflow/FileVerification.h"
#include "workflow/GhostDlg.h"
#include "workflow/ThreadJoin.h"

// These three static procs are the thread entries; each casts back the page pointer that
// StartThread or StartVerifyProgress passed as the argument.
unsigned __stdcall CGhostDlg::PrepareThreadProc(void* page)
{
    static_cast<CGhostDlg*>(page)->PrepareTask();
    return 0;
}

unsigned __stdcall CGhostDlg::FinishThreadProc(void* page)
{
    static_cast<CGhostDlg*>(page)->FinishTask();
    return 0;
}

unsigned __stdcall CGhostDlg::VerifyProgressThreadProc(void* page)
{
    static_cast<CGhostDlg*>(page)->VerifyProgress();
    return 0;
}

// Runs on the prepare worker. The runner is reset and set up from the application's settings, and
// then each record that needs downloading is queued.
void CGhostDlg::PrepareTask()
{
    CVarnixApp& app = theApp;
    SetStatus(L"信息检测中...");
    m_runner.ClearTasks();
    m_runner.SetSkipRules(app.m_nSkipTime, app.m_nLimitSpeed);
    m_runner.SetDownloadFolder(app.m_strDownloadDir);
    m_runner.SetLinkTable(&app.m_arrLinks);
    // The PE record is used only when m_nPeIndex lies within m_arrPeRecords; the extension pack is
    // used only when its section is not empty.
    if (app.m_nPeIndex >= 0 && app.m_nPeIndex < app.m_arrPeRecords.GetSize()) {
        COnlinefileinfo& pe = app.m_arrPeRecords[app.m_nPeIndex];
        if (VerifyIfNeeded(pe))
            m_runner.AddTask(pe);
    }
    if (!app.m_pesoft.section.IsEmpty() && VerifyIfNeeded(app.m_pesoft))
        m_runner.AddTask(app.m_pesoft);
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // BeginDownloads fills in the first event, and posting it makes the page's thread handle the
    // start in OnDownloadEvent.
    m_runner.BeginDownloads(wParam, lParam);
    PostDownloadEvent(wParam, lParam);
}

BOOL CGhostDlg::VerifyIfNeeded(COnlinefileinfo& record)
{
    // State 2 (present) or state 3 (downloaded) from FileState means the file was already
    // accepted, so it is not examined again.
    if (record.state == 2 || record.state == 3)
        return FALSE;
    StartVerifyProgress(record);
    const BOOL needed = CheckFileNeedsDownload(record, m_md5);
    // Clearing the flag ends the progress thread's loop; that thread is joined by the next
    // StartVerifyProgress or by the destructor.
    m_bVerifying = 0;
    return needed;
}

BOOL CGhostDlg::VerifyDownloadedFile(COnlinefileinfo& record)
{
    // A missing file is rejected at once, without hashing.
    if (!::PathFileExistsW(GetLocalFilePath(record)))
        return FALSE;
    if (!DownloadNeedsDigest(record))
        return VerifyFileMd5(record, m_md5);   // taken as it is: no verification to show
    StartVerifyProgress(record);
    // Only a file whose download is decided by its digest gets the visible progress around the
    // runner's verification.
    const BOOL accepted = m_runner.VerifyFinishedFile(record, m_md5);
    m_bVerifying = 0;
    return accepted;
}

void CGhostDlg::StartVerifyProgress(const COnlinefileinfo& record)
{
    // The previous verification's progress thread ends once its flag is clear.
    JoinWorkerThread(m_hVerifyProgressThread);
    // The title is stored before the flag is set and the thread starts, so the new thread reads
    // the current record's title.
    m_strVerifyingTitle = record.title;
    SetStatus(L"正在校验" + record.title + L"...");
    m_bVerifying = 1;
    m_hVerifyProgressThread =
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, VerifyProgressThreadProc, this, 0, nullptr));
}

void CGhostDlg::VerifyProgress()
{
    const CString title = m_strVerifyingTitle;
    int shown = -1;
    // Polls the hash's counters about once a second, in ten 100 ms sleeps that stop early once the
    // flag clears. For example, 512 MiB done of 2048 MiB gives 25%.
    while (m_bVerifying) {
        const LONGLONG size = m_md5.m_nFileSize;
        // A percentage is shown only while the hash is running and the file size is known, which
        // also prevents a division by zero.
        if (m_md5.m_bBusy && size > 0) {
            shown = static_cast<int>(std::lround(static_cast<double>(m_md5.m_nBytesDone) / size * 100.0));
            CString text;
            text.Format(L"%s校验中,已完成%d%%", title.GetString(), shown);
            SetStatus(text);
        }
        for (int i = 0; i < 10 && m_bVerifying; ++i)
            ::Sleep(100);
    }
    // If some percentage was shown and it was not 100, a completion text replaces it; a shown 100,
    // or no percentage at all, leaves the status as it is.
    if (shown >= 0 && shown != 100)
        SetStatus(title + L"校验完成");
}

void CGhostDlg::PostDownloadEvent(WPARAM wParam, LPARAM lParam)
{
    // PostMessage lets a worker go on at once; the event is handled in OnMessage on the page's
    // thread.
    PostMessage(WM_DOWNLOAD_EVENT, wParam, lParam);
}

DownWrapper* CGhostDlg::StartEngine()
{
    // A null engine is returned when InitDownloadEngine fails.
    return theApp.InitDownloadEngine() ? theApp.m_pDownWrapper : nullptr;
}

bool CGhostDlg::OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code)
{
    // Without its PE environment the task cannot run; the extension pack is only a help.
    if (!task.pRecord->isPe)
        return false;
    ShowMyMessageBox(task.pRecord->section + L"下载失败", MB_ICONERROR, TRUE, 10);
    RunOnPageThread(kWorkChoosing);
    return true;
}

void CGhostDlg::OnEngineNotStarted()
{
    CString text;
    text.Format(L"下载失败(%d)", -1);
    SetStatus(text);
}

void CGhostDlg::OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info)
{
    CString text;
    // fPercent is multiplied by 100 and truncated, so a value of 0.456 shows 45%.
    text.Format(L"正在下载%s,已完成%d%%", task.pRecord->section.GetString(), static_cast<int>(info.fPercent * 100.0f));
    SetStatus(text);
}

void CGhostDlg::OnCompleteChecksEnd(const tagDownloadTaskItem& task)
{
    SetStatus(task.pRecord->section + L"下载完成");
}

void CGhostDlg::OnAllDone()
{
    SetStatus(L"所有文件下载完成,等待重启完成后续操作.");
    // With every file downloaded, the finishing work runs on its own worker.
    StartThread(FinishThreadProc, m_hFinishThread);
}

void CGhostDlg::AbandonFinish(LPCWSTR message, LPCWSTR logReason)
{
    // Logs the reason, shows the message box, then returns the page to the choosing state through
    // the page's thread.
    g_MyLog.Log(1, L"backup page: %s; nothing restarts", logReason);
    ShowMyMessageBox(message, MB_ICONERROR, TRUE, 10);
    RunOnPageThread(kWorkChoosing);
}

// Runs on the finish worker: the boot entry comes first, then the marker files and the task file,
// and the reboot request is sent only after all of them succeed.
void CGhostDlg::FinishTask()
{
    CVarnixApp& app = theApp;
    SetStatus(L"正在添加PE引导");
    app.WritePeNameInfo();
    if (app.m_nPeIndex < 0 || app.m_nPeIndex >= app.m_arrPeRecords.GetSize()) {
        AbandonFinish(L"添加PE引导失败", L"no PE environment is selected");
        return;
    }
    // The PE boot entry points at the local file of the selected PE record.
    SetPeImagePath(GetLocalFilePath(app.m_arrPeRecords[app.m_nPeIndex]));
    // A restart without the entry would boot the old system and leave the task undone.
    if (!app.m_pDiskManager->AddPeBootEntries(0)) {
        AbandonFinish(L"添加PE引导失败", L"the PE boot entry could not be added");
        return;
    }

    SetStatus(L"正在生成自动化任务配制文件");
    const bool backup = m_nKind == kKindBackup;
    const CString image = backup ? m_strBackupPath : m_strRestorePath;
    const CString taskFile = app.m_strDownloadDir + L"\\" + app.m_strTaskFileName;
    // The image path is stored without its drive; the third value is left empty.
    const AutoTaskValues values = {app.m_strTaskAuto, TaskImagePathWithoutDrive(image), CString()};
    // The system-drive marker comes first. A backup also needs a marker beside its image and then
    // the backup task file, while a restore writes only its task file; any failure skips the steps
    // after it.
    BOOL written = CreateEmptyMarkerFile(SystemDriveMarkerPath(app.m_strSystemDrive));
    if (written && backup)
        written = CreateEmptyMarkerFile(BackupTagMarkerPath(image)) &&
                  WriteBackupTaskFile(taskFile, app.m_strPersonalKey, values);
    else if (written)
        written = WriteRestoreTaskFile(taskFile, app.m_strPersonalKey, values);
    if (!written) {
        AbandonFinish(L"生成自动化任务配制文件失败", L"the task file could not be written");
        return;
    }
    g_MyLog.Log(1, L"backup page: %s task written for %s", backup ? L"backup" : L"restore",
                TaskImagePathWithoutDrive(image).GetString());

    SetStatus(L"任务完成,等待重启");
    // The animation is stopped on the page's thread. The blocking send then asks the main window
    // to close the program with the reboot flag set.
    RunOnPageThread(kWorkStopAnimation);
    ::SendMessageW(MainWindow(), WM_REBOOT_AND_CLOSE, 0, 0);
}
