// The files a stick needs, checked by MD5 and the missing ones downloaded one after another: the
// PE files first, then the system image and the network driver, which may still download while
// the making thread works. The making thread waits for those two on the page's ready events.
#include <process.h>
#include <shlwapi.h>
#include <cmath>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/FileVerification.h"
#include "workflow/ThreadJoin.h"
#include "workflow/VerificationPaths.h"

namespace {
const wchar_t kWaitingForStick[] = L"文件下载完成,等待写入U盘";
const wchar_t kEngineNotStarted[] = L"下载模块无法启动,下载失败";

bool IsInList(int index, INT_PTR count)
{
    return index >= 0 && index < count;
}
}  // namespace

unsigned __stdcall CUsbMaker::VerifyProgressThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->ShowVerifyProgress();
    return 0;
}

void CUsbMaker::CheckDownloads()
{
    CVarnixApp& app = theApp;
    SetUpperStatus(L"信息检测中...");
    // A signal left by an earlier job must not release this job's waits.
    m_evtImageReady.ResetEvent();
    m_evtDriverReady.ResetEvent();
    m_bAddOnGivenUp = false;
    m_bImageGivenUp = false;
    m_bDriverGivenUp = false;
    m_bWorkerStarted = false;
    m_runner.ClearTasks();
    m_runner.SetSkipRules(app.m_nSkipTime, app.m_nLimitSpeed);
    m_runner.SetDownloadFolder(app.m_strDownloadDir);
    m_runner.SetLinkTable(&app.m_arrLinks);
    const bool debug = app.m_bDebugMode;
    auto announce = [this, debug](LPCWSTR text) {
        if (debug)
            ShowBox(text, 0x40, FALSE, 10);
    };

    const INT_PTR peCount = app.m_arrPeRecords.GetSize();
    if (m_bLocalPeMode) {
        // The record installed is the record checked.
        if (IsInList(app.m_nUsbPeIndex, peCount) && CheckFileNeedsDownload(app.m_arrPeRecords[app.m_nUsbPeIndex])) {
            announce(L"PE需要下载");
            m_runner.AddTask(app.m_arrPeRecords[app.m_nUsbPeIndex], kUsbTaskPe);
        }
    } else {
        if (peCount > 0 && CheckFileNeedsDownload(app.m_arrPeRecords[0])) {
            announce(L"PE需要下载");
            m_runner.AddTask(app.m_arrPeRecords[0], kUsbTaskPe);
        }
        if (IsInList(app.m_nUsbPeIndex, peCount) && CheckFileNeedsDownload(app.m_arrPeRecords[app.m_nUsbPeIndex])) {
            announce(L"PE需要下载");
            m_runner.AddTask(app.m_arrPeRecords[app.m_nUsbPeIndex], kUsbTaskPe);
        }
        if (!app.m_pesoft.section.IsEmpty() && CheckFileNeedsDownload(app.m_pesoft)) {
            announce(L"PE增强包需要下载");
            m_runner.AddTask(app.m_pesoft, kUsbTaskPe);
        }
        if (m_bWithSystem) {
            if (IsInList(m_nUsbOsIndex, app.m_arrOsImages.GetSize()) &&
                CheckFileNeedsDownload(app.m_arrOsImages[m_nUsbOsIndex])) {
                announce(L"系统镜像需要下载");
                m_runner.AddTask(app.m_arrOsImages[m_nUsbOsIndex], kUsbTaskImage);
            } else {
                m_evtImageReady.SetEvent();
            }
            // Without a driver in the configuration there is nothing to wait for.
            if (!app.m_netdrv.section.IsEmpty() && CheckFileNeedsDownload(app.m_netdrv)) {
                announce(L"万能网卡驱动需要下载");
                m_runner.AddTask(app.m_netdrv, kUsbTaskDriver);
            } else {
                m_evtDriverReady.SetEvent();
            }
        }
    }
    // Closing meanwhile: nothing is downloaded, the engine is not even started.
    if (m_bClosing)
        return;
    if (m_runner.GetTasks().GetSize() > 0)
        announce(L"有下载项,需要初始化迅雷");
    m_bDownloading = TRUE;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    m_runner.BeginDownloads(wParam, lParam);
    PostDownloadEvent(wParam, lParam);
}

BOOL CUsbMaker::CheckFileNeedsDownload(COnlinefileinfo& record)
{
    if (record.state == 2 || record.state == 3)
        return FALSE;
    return CheckWithProgress(record, [&] { return ::CheckFileNeedsDownload(record, m_md5); });
}

BOOL CUsbMaker::CheckWithProgress(COnlinefileinfo& record, const std::function<BOOL()>& check)
{
    m_pCurrentFile = &record;
    m_strVerifyingTitle = record.title;
    SetUpperStatus(record.title + L"校验中...");
    m_bHashing = true;
    m_hVerifyThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, VerifyProgressThreadProc, this, 0, nullptr));
    const BOOL result = check();
    m_bHashing = false;
    // Its progress thread ends with the check, here: nothing else waits for it, nothing outlives it.
    JoinWorkerThread(m_hVerifyThread);
    return result;
}

void CUsbMaker::ShowVerifyProgress()
{
    for (int i = 0; i < 10 && m_bHashing; ++i)
        ::Sleep(100);
    const COnlinefileinfo* record = m_pCurrentFile;
    const CString title = m_strVerifyingTitle;
    int shown = -1;
    while (m_bHashing) {
        const LONGLONG size = m_md5.m_nFileSize;
        if (m_md5.m_bBusy && size > 0) {
            shown = static_cast<int>(std::lround(static_cast<double>(m_md5.m_nBytesDone) / size * 100.0));
            CString text;
            text.Format(L"%s校验中,已完成%d%%", title.GetString(), shown);
            SetUpperStatus(text);
        }
        for (int i = 0; i < 10 && m_bHashing; ++i)
            ::Sleep(100);
    }
    if (shown >= 0 && shown != 100 && record == m_pCurrentFile && !m_bMaking && !m_bClosing)
        SetUpperStatus(title + L"校验完成");
}

BOOL CUsbMaker::VerifyDownloadedFile(COnlinefileinfo& record)
{
    if (!::PathFileExistsW(GetLocalFilePath(record)))
        return FALSE;
    if (!DownloadNeedsDigest(record))
        return VerifyFileMd5(record, m_md5);   // taken as it is: no verification to show
    return CheckWithProgress(record, [&] { return m_runner.VerifyFinishedFile(record, m_md5); });
}

void CUsbMaker::StopDownloadTask()
{
    if (!m_bDownloading.exchange(FALSE))
        return;
    m_runner.Stop();
}

void CUsbMaker::PostDownloadEvent(WPARAM wParam, LPARAM lParam)
{
    PostMessage(WM_DOWNLOAD_EVENT, wParam, lParam);
}

DownWrapper* CUsbMaker::StartEngine()
{
    return theApp.InitDownloadEngine() ? theApp.m_pDownWrapper : nullptr;
}

void CUsbMaker::SetReadyEvent(int kind)
{
    if (kind == kUsbTaskImage)
        m_evtImageReady.SetEvent();
    else if (kind == kUsbTaskDriver)
        m_evtDriverReady.SetEvent();
}

bool CUsbMaker::StartWorker()
{
    // Once per job: both the system image's start and the list's end hand over, and by the
    // list's end the making may be over already, which a running making's flag cannot tell.
    if (m_bWorkerStarted.exchange(true))
        return false;
    g_MyLog.Log(1, L"USB page: the download list hands over to the %s", m_bLocalPeMode ? L"local PE" : L"making");
    if (m_bLocalPeMode) {
        JoinWorkerThread(m_hLocalPeThread);
        m_hLocalPeThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, LocalPeThreadProc, this, 0, nullptr));
    } else {
        // The making sets its flag as it begins: set it here already, so that the page counts
        // as making from the hand-over on.
        m_bMaking = TRUE;
        JoinWorkerThread(m_hMakeThread);
        m_hMakeThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, MakeThreadProc, this, 0, nullptr));
    }
    return true;
}

void CUsbMaker::OnFileStarting(const tagDownloadTaskItem& task)
{
    // From the system image on, the stick can be made while the rest downloads.
    if (task.kind != kUsbTaskPe)
        StartWorker();
}

void CUsbMaker::OnFileFinished(const tagDownloadTaskItem& task)
{
    SetReadyEvent(task.kind);
}

bool CUsbMaker::OnFileGivenUp(const tagDownloadTaskItem& task, const CString& reason, LPARAM code)
{
    COnlinefileinfo& record = *task.pRecord;
    if (record.isPe) {
        m_bDownloading = FALSE;
        g_MyLog.Log(1, L"因%s重要文件下载失败导致任务中止,失败原因为%s", record.section.GetString(), reason.GetString());
        ShowBox(record.section + L"下载失败", 0x10, TRUE, 10);
        SetPageState(kUsbPageSelection, FALSE);
        return true;
    }
    // The stick is finished without it, and its last box says so: noted before the making's
    // wait is released.
    if (task.pRecord == &theApp.m_pesoft)
        m_bAddOnGivenUp = true;
    else if (task.kind == kUsbTaskImage)
        m_bImageGivenUp = true;
    else if (task.kind == kUsbTaskDriver)
        m_bDriverGivenUp = true;
    SetReadyEvent(task.kind);
    if (task.kind != kUsbTaskPe)
        SetLowerStatus(kWaitingForStick);
    return false;
}

void CUsbMaker::OnEngineNotStarted()
{
    m_bDownloading = FALSE;
    g_MyLog.Log(1, L"迅雷模块初始化错误导致下载失败");
    // Nothing would ever come: the user is told, and the page is free again.
    ShowBox(kEngineNotStarted, 0x10, TRUE, 10);
    SetPageState(kUsbPageSelection, FALSE);
}

void CUsbMaker::OnAllDone()
{
    m_bDownloading = FALSE;
    // Handed over earlier and still at work: the lower line says nothing more is downloaded.
    if (!StartWorker() && m_bMaking && !m_bLocalPeMode && !m_bCopying)
        SetLowerStatus(CString(kWaitingForStick) + L".");
    g_MyLog.Log(1, L"USB page: the download list is settled");
}

void CUsbMaker::OnDownloading(const tagDownloadTaskItem& task, const EngineTaskInfo& info)
{
    CString text;
    text.Format(L"正在下载%s,已完成%d%%", task.pRecord->title.GetString(), static_cast<int>(info.fPercent * 100.0f));
    if (task.kind == kUsbTaskPe)
        SetUpperStatus(text);
    else
        SetLowerStatus(text);
}

void CUsbMaker::OnCompleteChecksEnd(const tagDownloadTaskItem& task)
{
    if (task.kind == kUsbTaskPe)
        SetUpperStatus(task.pRecord->title + L"下载完成");
    else
        SetLowerStatus(task.pRecord->title + L"下载完成,等待写入U盘");
}
