// The system check itself, on its own thread (its first two steps on the page's): facts,
// download folder, catalogue, server configuration and the outcome that they support.
#include <memory>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/config/ServerAddressOverride.h"
#include "app/sysinfo/SystemMemory.h"
#include "app/sysinfo/WmiQuery.h"
#include "app/util/TextUtil.h"
#include "disk/DiskManager.h"
#include "disk/Storage.h"
#include "workflow/FileVerification.h"
#include "workflow/OsinfoDlg.h"

namespace {
// Only these three names set the legacy flag that later feeds the memory query.
bool IsLegacyOsName(const CString& name)
{
    return name == L"WIN2000" || name == L"WINXP" || name == L"WIN2003";
}

// A disk whose busType equals this is left out of the model row.
const int kUsbBus = 7;
}  // namespace

// Runs on the page's thread before the worker starts. With 0 as lParam, buttons 2 and 3 go through
// OnEnableModeButton and disable the USB and backup modes.
void COsinfoDlg::BeginSystemCheck()
{
    CVarnixApp& app = theApp;
    // 1. Nothing moves on while the check runs.
    m_bFolderChanged = FALSE;
    m_btnNext.EnableWindow(FALSE);
    SendToMain(WM_ENABLE_MODE_BUTTON, 2, 0);
    SendToMain(WM_ENABLE_MODE_BUTTON, 3, 0);
    // Cleared here; only the offline outcome without usable storage sets it again.
    app.m_bUsbOnlyMode = FALSE;

    // 2.
    SetStatusText(L"信息检测中...");
    m_txtResult.ShowWindow(SW_HIDE);
    m_gifChecking.ShowWindow(SW_SHOW);
    SetGifPlaying(true);
    m_btnRecheck.ShowWindow(SW_HIDE);
    for (int row = 0; row < kRowCount; ++row)
        SetRowText(row, L"");
}

// Runs on a worker thread. SendToMain blocks until the main window handles the message, while
// PostToMain returns at once.
void COsinfoDlg::RunSystemCheck()
{
    CVarnixApp& app = theApp;
    CDiskManager& disks = *app.m_pDiskManager;

    // 3.
    std::unique_ptr<CWmiQuery> wmi(new CWmiQuery);
    if (!wmi->IsConnected())
        g_MyLog.Log(1, L"system check: WMI cannot be reached; its rows stay unknown");
    CString osCaption;
    wmi->GetOsCaption(osCaption);
    SetRowText(0, osCaption);
    SetProgress(10);

    // 4. The Windows folder is the storage's answer (a simulated machine keeps its own).
    const CString windowsFolder = Storage().GetWindowsDirectory();
    // The first two characters form the drive: "C:\Windows" gives "C:". An empty answer keeps the
    // previous system drive.
    if (!windowsFolder.IsEmpty())
        app.m_strSystemDrive = windowsFolder.Left(2);
    CString diskText = L"当前系统盘符:" + app.m_strSystemDrive;
    disks.Refresh();
    const auto& partitions = disks.m_arrPartitions;
    int systemPartition = -1;
    // The match is exact on the letter text, and the first matching partition wins.
    for (int i = 0; i < partitions.GetSize(); ++i) {
        if (partitions[i].driveLetter == app.m_strSystemDrive) {
            systemPartition = i;
            break;
        }
    }
    const bool noPartitions = partitions.GetSize() == 0;
    if (systemPartition >= 0) {
        // Row 1 is written only when the partition was found or no partition was listed at all.
        diskText += L",分区编号:" + partitions[systemPartition].key;
        SetRowText(1, diskText);
        SetProgress(20);
    } else if (noPartitions) {
        diskText += L",分区编号未知";
        SetRowText(1, diskText, true);
        SetProgress(20);
    }
    // -1 when no partition carries the system drive's letter. Later steps test this before
    // indexing partitions.
    app.m_nSystemPartition = systemPartition;

    // 5. and 6.
    CString kind;
    wmi->GetMachineKind(kind);
    BOOL efi = FALSE;
    bool kindRed = false;
    if (systemPartition >= 0) {
        // partitionStyle 1 is read as EFI with GPT, any other value as BIOS with MBR.
        efi = partitions[systemPartition].partitionStyle == 1;
        kind += efi ? L"EFI启动 (GPT分区)" : L"BIOS启动 (MBR分区)";
    } else if (noPartitions) {
        kind += L"未知启动模式";
        kindRed = true;
    }
    const CString osName = GetOsVersionName(app.m_strSystemDrive);
    app.m_bLegacyOs = IsLegacyOsName(osName);
    app.m_strCurrentOs = osName;
    app.m_bGptSystemDisk = efi;
    SetRowText(2, kind, kindRed);
    SetProgress(30);

    // 7.
    CString board, processor, video = L"未知型号";
    wmi->QueryProperty(L"Win32_BaseBoard WHERE (Product IS NOT NULL)", L"Product", board);
    SetRowText(3, board);
    SetProgress(40);
    wmi->QueryProperty(L"Win32_Processor WHERE (Name IS NOT NULL)", L"Name", processor);
    SetRowText(4, processor);
    SetProgress(50);
    ULONGLONG memory = 0;
    GetInstalledMemory(memory, app.m_bLegacyOs);
    SetRowText(5, FormatByteSize(memory));
    SetProgress(60);
    wmi->QueryProperty(L"Win32_VideoController WHERE (description IS NOT NULL)", L"description", video);
    SetRowText(6, video);
    SetProgress(70);
    wmi.reset();

    // 8. The system disk first, then the other internal disks.
    CString models;
    // With a system partition it is entry 1 and the others count from 2. System disk "A", internal
    // disk "B" and a USB disk give "1:A|2:B". Without one, the text begins "|1:".
    int n = 1;
    int systemDisk = -1;
    if (systemPartition >= 0) {
        models.Format(L"%d:", 1);
        models += partitions[systemPartition].model;
        n = 2;
        systemDisk = partitions[systemPartition].diskNumber;
    }
    for (int i = 0; i < disks.m_arrDisks.GetSize(); ++i) {
        const disk_info& disk = disks.m_arrDisks[i];
        if (disk.busType == kUsbBus || disk.diskNumber == systemDisk)
            continue;
        CString entry;
        entry.Format(L"|%d:%s", n, static_cast<LPCWSTR>(disk.model));
        models += entry;
        ++n;
    }
    SetRowText(7, models);
    SetProgress(80);

    // 9. and 10.
    CString folderName = app.m_strOemDirName;
    // A folder that differs from the current one, ignoring case, becomes the download folder and
    // sets m_bFolderChanged, which steps 13 and 14 read.
    const CString folder = disks.ChooseImageFolder(folderName, systemPartition, 8192.0);
    if (folder.CompareNoCase(app.m_strDownloadDir) != 0) {
        app.m_strDownloadDir = folder;
        m_bFolderChanged = TRUE;
    }
    // Storage mode 0 falls back to the program's folder and marks the row red.
    if (app.m_nStorageMode != 0) {
        SetPePaths(app.m_strDownloadDir, app.m_strOemPrefix + L"pe.key", app.m_strOemPrefix + L"pe",
                   app.m_strPersonalKey, app.m_strExeDir);
        SetRowText(kDownloadDirRow, app.m_strDownloadDir);
    } else {
        g_MyLog.Log(1, L"system check: no disk has room for the download folder; using %s",
                    static_cast<LPCWSTR>(app.m_strExeDir));
        app.m_strDownloadDir = app.m_strExeDir;
        SetPePaths(app.m_strDownloadDir, app.m_strOemPrefix + L"pe.key", app.m_strOemPrefix + L"pe",
                   app.m_strPersonalKey, L"");
        SetRowText(kDownloadDirRow, app.m_strDownloadDir, true);
    }
    // The download row's control is taken to be a hyperlink; clicking it opens the folder.
    static_cast<CHyperLink*>(m_valueRows[kDownloadDirRow].control)
        ->SetURL(L"点击打开下载目录", app.m_strDownloadDir, CHyperLink::kOpenFolder);
    SetProgress(90);

    // 11. and 12.
    const CString caption = app.SelectRecommendedOs(osName, memory, efi);
    ApplyServerAddressOverride(app);
    if (app.LoadServerConfig()) {
        SetRowText(9, L"网络已连接");
    } else {
        SetRowText(9, L"获取信息失败,请检查网络连接", true);
        // A failed load clears the loaded flag, which selects the outcome below.
        app.m_bConfigLoaded = FALSE;
    }
    SetProgress(100);

    // 13. The outcome.
    const bool storageUsable = app.m_nStorageMode == 1 || app.m_nStorageMode == 2;
    bool usable = true;
    // Online with storage: both modes enabled, device watch on, and the pages filled through
    // messages the main window handles.
    if (app.m_bConfigLoaded && storageUsable) {
        g_MyLog.Log(1, L"system check: online, recommending %s", static_cast<LPCWSTR>(caption));
        SetResultText(L"根据您的电脑配制, 推荐您安装" + caption, false);
        m_txtResult.ShowWindow(SW_SHOW);
        m_btnNext.EnableWindow(TRUE);
        SendToMain(WM_ENABLE_MODE_BUTTON, 2, 1);
        SendToMain(WM_ENABLE_MODE_BUTTON, 3, 1);
        SendToMain(WM_ENABLE_DEVICE_WATCH);
        SendToMain(WM_FILL_OS_LISTS);
        SendToMain(WM_INIT_BACKUP_PATH);
    } else {
        SetResultText(L"发生错误,异常模式诊断中...", true);
        m_txtResult.ShowWindow(SW_SHOW);
        if (!app.m_bConfigLoaded) {
            int found = -1;
            // At most the first three PE records are examined, any not yet examined being checked
            // now. The first of indices 1 or 2 that is present or downloaded is chosen.
            for (int i = 0; i < 3 && i < app.m_arrPeRecords.GetSize(); ++i) {
                COnlinefileinfo& record = app.m_arrPeRecords[i];
                if (record.state == kFileNotExamined)
                    CheckLocalFiles(record);
                // The "7pe" environment cannot make a USB disk: it is never taken.
                if (i > 0 && found < 0 && (record.state == kFilePresent || record.state == kFileDownloaded))
                    found = i;
            }
            if (found < 0) {
                usable = false;
                g_MyLog.Log(1, L"system check: no configuration and no verified PE environment");
                SetResultText(L"发生错误,无法使用些软件", true);
            } else {
                app.m_nUsbPeIndex = found;
            }
        }
        // Reached when the configuration loaded, storage being unusable, or when a PE environment
        // was found offline.
        if (usable) {
            SendToMain(WM_ENABLE_MODE_BUTTON, 2, 1);
            SendToMain(WM_ENABLE_DEVICE_WATCH);
            if (storageUsable) {
                g_MyLog.Log(1, L"system check: offline, part of the functions usable");
                SetResultText(L"离线状态,部分功能可用", true);
                if (m_bFolderChanged)
                    SendToMain(WM_INIT_BACKUP_PATH);
                SendToMain(WM_ENABLE_MODE_BUTTON, 3, 1);
            } else {
                g_MyLog.Log(1, L"system check: only the USB maker is usable (storage mode %d)", app.m_nStorageMode);
                SetResultText(L"离线状态,仅U盘模式可用", true);
                app.m_bUsbOnlyMode = TRUE;
                m_btnNext.EnableWindow(TRUE);
                // lParam 2 is nonzero, so the USB mode is enabled and its page asked for its local
                // PE state.
                SendToMain(WM_ENABLE_MODE_BUTTON, 2, 2);
            }
        }
    }

    // 14.
    if (m_bFolderChanged && storageUsable) {
        g_MyLog.OpenLogFile(app.m_strDownloadDir + L"\\日志.txt", TRUE);
        PostToMain(WM_CREATE_SHORTCUTS);
        SendToMain(WM_SETUP_DIR_LINKS);
        app.WriteDownloadDirInfo();
    }

    // 15.
    SetGifPlaying(false);
    // The recheck button returns for every outcome, and the version check is posted so it runs
    // after this thread's messages.
    SetStatusText(L"系统环境检测完毕!");
    PostToMain(WM_CHECK_VERSION);
    m_btnRecheck.ShowWindow(SW_SHOW);
}
