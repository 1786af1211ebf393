// Start-up, run modes, the single-instance check and the end of the program.
#include <process.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <commctrl.h>
#include "classlib/GdiPlus.h"
#include "app/MyLog.h"
#include "app/RunExitCode.h"
#include "app/util/FileUtil.h"
#include "app/util/ProcessUtil.h"
#include "app/RunMode.h"
#include "app/StartupSeams.h"
#include "app/util/TextUtil.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"
#include "disk/Storage.h"
#include "workflow/AutoRestore.h"
#include "workflow/FileVerification.h"
#include "workflow/VarnixDlg.h"

namespace {
// With the main window, the unpacking waits until the window's first page has been painted (or
// at most kToolsHoldMs): loading the archive library and writing the tools took the window's
// start a quarter of its time, and nothing needs the tools before the page is up.
HANDLE g_hToolsGate = nullptr;
const DWORD kToolsHoldMs = 3000;

unsigned __stdcall HeldToolsExtraction(void* app)
{
    if (g_hToolsGate)
        ::WaitForSingleObject(g_hToolsGate, kToolsHoldMs);
    return ExtractToolsThreadProc(app);
}
}  // namespace

BOOL CVarnixApp::InitInstance()
{
    const RunMode mode = ParseRunMode(__argc, __wargv);
    m_hInstanceMutex = ::CreateMutexW(nullptr, TRUE, L"Varnix");
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        m_hInstanceMutex = nullptr;
        HWND running = nullptr;
        ::EnumWindows(FindRunningInstanceProc, reinterpret_cast<LPARAM>(&running));
        // A restore runs alone, whether the other instance answered or not: two would write one
        // task file and restart the machine under each other (only the main window answers).
        if (running || mode == RunMode::Restore) {
            if (mode == RunMode::Oobe) {
                g_MyLog.Log(1, L"oobe: another instance is running; no boot entries added");
                m_nExitCode = kExitAnotherInstance;
            } else if (mode == RunMode::Restore) {
                g_MyLog.Log(1, L"restore: another instance of the program is running; nothing done");
                m_nExitCode = kExitAnotherInstance;
            }
            return FALSE;
        }
        // Nobody answered (no main window, or a hung one): run as a full instance.
    }

    if (mode == RunMode::MainWindow)
        g_hToolsGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&m_ulGdiplusToken, &gdiplusInput, nullptr);

    if (!PrepareWorkDirectory()) {
        // Everything later unpacks into or reads from the work folder; without one, nothing works.
        m_nExitCode = kExitNoWorkFolder;
        if (mode == RunMode::Oobe)
            g_MyLog.Log(1, L"oobe: no work folder; no boot entries added");
        else
            ::MessageBoxW(nullptr, L"无法创建临时工作文件夹，程序将退出。", m_strProductName, MB_OK | MB_ICONERROR);
        ::ReleaseMutex(m_hInstanceMutex);
        return FALSE;
    }

    INITCOMMONCONTROLSEX controls = {8, 0xFF};
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    switch (mode) {
    case RunMode::Oobe:
        // The modes without a window say by their exit code what they did (RunExitCode.h).
        m_nExitCode = RunOobeRoad();
        g_MyLog.Log(1, L"oobe: exit code %d", m_nExitCode);
        break;
    case RunMode::RestoreNoImage:
        g_MyLog.Log(1, L"restore: no image path given; nothing done");
        m_nExitCode = kExitNoImageGiven;
        break;
    case RunMode::Restore: {
        CAutoRestore dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        m_nExitCode = dialog.ExitCode();
        g_MyLog.Log(1, L"restore: exit code %d", m_nExitCode);
        break;
    }
    case RunMode::MainWindow: {
        CVarnixDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        break;
    }
    }

    ::ReleaseMutex(m_hInstanceMutex);
    return FALSE;
}

BOOL CALLBACK CVarnixApp::FindRunningInstanceProc(HWND hWnd, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeoutW(hWnd, g_uInstanceMessage, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                               10000, &answer);
    if (sent && answer == g_uInstanceMessage) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

namespace {
HANDLE g_hToolsExtractionThread = nullptr;

const int kWorkFolderTries = 5;

// A new folder under parent, or empty; FALSE in nameSourceFailed when no name could be drawn.
CString CreateFreshFolder(CString parent, WorkFolderNameMaker makeName, bool& nameSourceFailed)
{
    if (parent.IsEmpty())
        return CString();
    if (parent[parent.GetLength() - 1] != L'\\')
        parent += L"\\";
    for (int attempt = 0; attempt < kWorkFolderTries; ++attempt) {
        wchar_t name[11] = {};
        if (!makeName(name) || wcslen(name) != 10 || wcspbrk(name, L"\\/:.")) {
            nameSourceFailed = true;
            g_MyLog.Log(1, L"Work folder: no random name could be drawn");
            return CString();
        }
        const CString path = parent + name;
        if (::CreateDirectoryW(path, nullptr))
            return path;
        g_MyLog.Log(1, L"Could not create the work folder %s (%s)", static_cast<LPCWSTR>(path),
                    SystemErrorText(::GetLastError()).GetString());
    }
    return CString();
}
}  // namespace

CString CreateWorkFolder(LPCWSTR tempFolder, LPCWSTR exeFolder, WorkFolderNameMaker makeName)
{
    bool nameSourceFailed = false;
    CString folder = CreateFreshFolder(tempFolder ? tempFolder : L"", makeName, nameSourceFailed);
    if (folder.IsEmpty() && !nameSourceFailed)
        folder = CreateFreshFolder(exeFolder ? exeFolder : L"", makeName, nameSourceFailed);
    if (folder.IsEmpty())
        g_MyLog.Log(1, L"Work folder: no new folder could be made; the program ends");
    return folder;
}

BOOL CVarnixApp::PrepareWorkDirectory()
{
    wchar_t tempPath[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, tempPath);
    const bool haveTemp = length >= 1 && length <= MAX_PATH;
    m_strWorkDir = CreateWorkFolder(haveTemp ? tempPath : nullptr, m_strExeDir, MakeUnpredictableName);
    if (m_strWorkDir.IsEmpty())
        return FALSE;

    // The handle is kept (never closed) so that the roads without a window can wait for the tools.
    g_hToolsExtractionThread =
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, HeldToolsExtraction, this, 0, nullptr));

    LoadResourcePackAtStartup(*this);
    ReadOemValues(*this);
    return TRUE;
}

void ReleaseToolsExtraction()
{
    if (g_hToolsGate)
        ::SetEvent(g_hToolsGate);
}

BOOL WaitForToolsExtraction(DWORD timeoutMs)
{
    if (!g_hToolsExtractionThread)
        return FALSE;
    return ::WaitForSingleObject(g_hToolsExtractionThread, timeoutMs) == WAIT_OBJECT_0;
}

int CVarnixApp::ExitInstance()
{
    if (m_bWorkersLeft) {
        // The engine, the disk manager, the log and the strings a left worker may read stay as
        // they are: the process ends here, which ends that worker before anything is freed.
        g_MyLog.Log(1, L"a worker still runs at the end: the program ends without freeing what it reads");
        WaitForToolsExtraction(kToolsExtractionWaitMs);
        if (!m_strWorkDir.IsEmpty())
            DeleteDirectoryTree(m_strWorkDir);   // what the worker holds open stays
        if (m_bRebootOnExit)
            RebootSystem();
        ::ExitProcess(static_cast<UINT>(CWinApp::ExitInstance()));
    }
    if (m_ulGdiplusToken)
        Gdiplus::GdiplusShutdown(m_ulGdiplusToken);
    if (m_pDownWrapper) {
        ReleaseDownloadEngine(m_pDownWrapper);
        m_pDownWrapper = nullptr;
    }
    // The extraction writes into the work folder: deleting under it would leave files behind.
    WaitForToolsExtraction(kToolsExtractionWaitMs);
    if (!m_strWorkDir.IsEmpty())
        DeleteDirectoryTree(m_strWorkDir);
    return CWinApp::ExitInstance();
}

// Adds the WinPE boot entries for the PE environment already present and ends, without a
// window and without a restart. Each step that finds nothing usable ends the road; the result
// says which one (RunExitCode.h).
int CVarnixApp::RunOobeRoad()
{
    // The Windows folder is the storage's answer: a simulated machine keeps Windows on its own
    // drive (the platform gives the same as GetWindowsDirectoryW).
    const CString windowsFolder = Storage().GetWindowsDirectory();
    if (!windowsFolder.IsEmpty())
        m_strSystemDrive = windowsFolder.Left(2);

    m_pDiskManager->Refresh();

    m_nSystemPartition = -1;
    const auto& partitions = m_pDiskManager->m_arrPartitions;
    for (int i = 0; i < partitions.GetSize(); ++i) {
        if (partitions[i].driveLetter == m_strSystemDrive) {
            m_nSystemPartition = i;
            break;
        }
    }
    if (m_nSystemPartition < 0) {
        g_MyLog.Log(1, L"oobe: no partition carries the system drive %s", static_cast<LPCWSTR>(m_strSystemDrive));
        return kExitNoSystemPartition;
    }
    if (partitions[m_nSystemPartition].partitionStyle != 0)
        m_bGptSystemDisk = TRUE;

    const CString osName = GetOsVersionName(m_strSystemDrive);
    m_bLegacyOs = osName == L"WIN2000" || osName == L"WINXP" || osName == L"WIN2003";

    m_strDownloadDir = m_pDiskManager->ChooseImageFolder(m_strOemDirName, m_nSystemPartition, 8192.0);
    if (m_nStorageMode == 0) {
        g_MyLog.Log(1, L"oobe: no usable download folder");
        return kExitNoDownloadFolder;
    }

    WriteDownloadDirInfo();
    BuildPeEnvironmentList();
    SetPePaths(m_strDownloadDir, m_strOemPrefix + L"pe.key", m_strOemPrefix + L"pe", m_strPersonalKey, m_strExeDir);

    int chosen = -1;
    for (int i = 0; i < 3 && i < m_arrPeRecords.GetSize(); ++i) {
        COnlinefileinfo& record = m_arrPeRecords[i];
        if (record.state == 0)
            CheckLocalFiles(record);
        // The "7pe" environment cannot boot a GPT system disk.
        if (record.state == 2 && !(i == 0 && m_bGptSystemDisk)) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        g_MyLog.Log(1, L"oobe: no verified PE environment in %s", static_cast<LPCWSTR>(m_strDownloadDir));
        return kExitNoVerifiedPe;
    }
    m_nPeIndex = chosen;

    CreateShortcuts();
    SetPeImagePath(GetLocalFilePath(m_arrPeRecords[chosen]));
    WritePeNameInfo();
    // The entries run bcdedit from the tools folder, which the extraction may still be filling.
    if (!WaitForToolsExtraction(kToolsExtractionWaitMs))
        g_MyLog.Log(1, L"oobe: the tools extraction has not finished; adding the entries anyway");
    if (m_pDiskManager->AddPeBootEntries(1)) {
        g_MyLog.Log(1, L"oobe: PE boot entries added for %s", GetLocalFilePath(m_arrPeRecords[chosen]).GetString());
        return kExitDone;
    }
    CString reason;
    const RunExitCode code = ExitCodeOfFailedBootEntries(*m_pDiskManager, reason);
    g_MyLog.Log(1, L"oobe: %s", reason.GetString());
    return code;
}
