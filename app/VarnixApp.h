#pragma once
// The application object: start-up, run modes and the program's shared state.
// Every part of the program reads and writes these members directly.
#include <string>
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "classlib/CStringArray.h"
#include "classlib/CWinApp.h"
#include "app/config/CatalogRecords.h"
#include "app/pack/ResourceZip.h"

class CDiskManager;
class CIni;
class DownWrapper;

class CVarnixApp : public CWinApp {
public:
    CVarnixApp();
    ~CVarnixApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    static BOOL CALLBACK FindRunningInstanceProc(HWND hWnd, LPARAM lParam);
    // FALSE when no fresh work folder could be made: the program then ends.
    BOOL PrepareWorkDirectory();
    void InitModulePaths();
    // The bytes of the pack entry whose name ends with name (any case), in a new buffer that the
    // caller frees with free(); null when there is none. Safe from any thread.
    BYTE* ReadPackEntry(LPCWSTR name, int* size);

    // Loads and starts the download engine once; 1 when it is ready, 0 when it is not.
    BOOL InitDownloadEngine();

    void WriteDownloadDirInfo();
    void WritePeNameInfo();
    void CreateShortcuts();

    // The catalogue and the server configuration.
    int AddFileLink(const CFileLinkInfo& link);
    CString SelectRecommendedOs(const CString& currentOs, ULONGLONG memoryBytes, BOOL efi);
    void BuildPeEnvironmentList();
    void DecipherServerList();
    BOOL LoadServerConfig();
    BOOL ParseServerConfig(LPCWSTR path, BOOL encrypted);
    BOOL ParseOsImageItem(CIni& ini, LPCWSTR section, COnlinefileinfo& record, LPCWSTR categoryId);
    void ParsePeEnvironment(CIni& ini, COnlinefileinfo& record);
    void ParseToolItems(CIni& ini);
    int AddDriverPack(CIni& ini, LPCWSTR section);
    void ParseDriverPack(CIni& ini, LPCWSTR section, COnlinefileinfo& record);
    void ParseFileLinks(CIni ini, COnlinefileinfo& record);
    void ParseGlobalSettings(CIni& ini);

    ULONG_PTR m_ulGdiplusToken = 0;
    int m_nSkipTime = 20;                 // seconds before a stalled link is skipped
    int m_nLimitSpeed = 102400;           // bytes per second
    CString m_strExePath;
    CString m_strExeDir;                  // no trailing backslash
    CString m_strExeName;
    BOOL m_bIsWow64 = FALSE;
    CDiskManager* m_pDiskManager = nullptr;
    CString m_strSystemDrive;             // "C:"
    int m_nSystemPartition = -1;          // index into the inventory's partition list
    int m_nPeIndex = 2;                   // 0 "7pe", 1 "8pe", 2 "10pe"
    int m_nUsbPeIndex = 2;
    CString m_strWorkDir;
    CString m_strDownloadDir;
    CString m_strUserBackupDir;
    CStringArray m_arrServerList;         // enciphered until deciphered in place
    CString m_strUsbImageName = L"davuzor.img";
    CString m_strProductName = L"Varnix";

    // OEM values: each starts as its own key name and keeps it when the pack lacks the key.
    CString m_strOemDirName = L"OemDirName";
    CString m_strOemPrefix = L"OemPrefix";
    CString m_strOemshortPrefix = L"OemshortPrefix";
    CString m_strUsblablenormal = L"usblablenormal";
    CString m_strUsblableshort = L"usblableshort";
    CString m_strFaqlink = L"faqlink";
    CString m_strHomepagelink = L"homepagelink";
    CString m_strFlagMarkstr = L"FlagMarkstr";
    CString m_strPersonalKey = L"PersonalKey";
    CString m_strWorldKey = L"WorldKey";
    CString m_strPeboottitle = L"Peboottitle";
    CString m_strQqinfo = L"qqinfo";

    CString m_strSoftInfoName = L"softinfo.ini";
    CString m_strTaskFileName = L"autotask.conf";
    CString m_strBootTimeout = L"5";
    CString m_strTaskAuto = L"1";
    CString m_strInfo6Value = L"1";
    CString m_strInfo5Value = L"5";
    CString m_strVersion;
    CString m_strUpdateVersion;
    CString m_strUpdateAbandon;
    CString m_strUpdateUrl;
    CString m_strUpdateError;
    int m_nSelectedOs = -1;
    CResourceZip m_resourcePack;
    CString m_strCurrentOs;
    BOOL m_bLegacyOs = FALSE;             // Windows 2000, XP or 2003: boots through boot.ini
    BOOL m_bGptSystemDisk = FALSE;
    int m_nStorageMode = 1;               // 0: no usable download folder
    BOOL m_bConfigLoaded = FALSE;
    BOOL m_bShortcutsCreated = FALSE;
    BOOL m_bUsbOnlyMode = FALSE;
    int m_nOsListTab = 1;
    CArray<COsCatInfo, COsCatInfo&> m_arrMsdnCategories;
    CArray<COsCatInfo, COsCatInfo&> m_arrDiyCategories;
    CArray<COnlinefileinfo, COnlinefileinfo&> m_arrOsImages;
    CArray<COnlinefileinfo, COnlinefileinfo&> m_arrPeRecords;
    CArray<COnlinefileinfo, COnlinefileinfo&> m_arrDriverPacks;
    COnlinefileinfo m_pesoft;
    COnlinefileinfo m_oesoft;
    COnlinefileinfo m_netdrv;
    BOOL m_bServerListDeciphered = FALSE;
    CArray<CFileLinkInfo, CFileLinkInfo&> m_arrLinks;
    int m_nMsdnImageCount = 0;
    CString m_strOrderMask = L"mf";
    CString m_strOrderFlags = L"11";
    BOOL m_bHideSingleTitle = FALSE;
    CString m_strUsbOrderMask = L"mf";
    CString m_strUsbOrderFlags = L"11";
    BOOL m_bUsbHideSingleTitle = FALSE;
    BOOL m_bLocalPeInstalled = FALSE;
    DownWrapper* m_pDownWrapper = nullptr;
    BOOL m_bDeviceWatch = FALSE;
    bool m_bDebugMode = false;
    BOOL m_bRebootOnExit = FALSE;
    // A page's worker outlived its wait at the close (a step that did not see the stop in time):
    // it may still read what the application holds, so nothing of that is freed at the end.
    bool m_bWorkersLeft = false;
    HANDLE m_hInstanceMutex = nullptr;

private:
    // A RunExitCode: 0 when the PE boot entries were written.
    int RunOobeRoad();
};

extern CVarnixApp theApp;
// The window message by which a second start asks a running instance to come forward.
extern const UINT g_uInstanceMessage;
// The resource pack: first its base64 text, then, in place, its bytes (the pack borrows them).
extern std::string g_resourcePackText;
