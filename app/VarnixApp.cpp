// The application object: its members, built before the entry point runs, and its end.
#include "app/VarnixApp.h"
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/util/ProcessUtil.h"
#include "app/config/ServerListPieces.h"
#include "classlib/UncaughtException.h"
#include "disk/DiskManager.h"

// Built before theApp and destroyed after it, so the object's own end can still log.
MyLog g_MyLog;
const UINT g_uInstanceMessage = ::RegisterWindowMessageW(L"Varnix");
std::string g_resourcePackText;
CVarnixApp theApp;

namespace {
BOOL IsWow64Process64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up by name: the function is missing on the oldest systems the program runs on.
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    if (isWow64Process && !isWow64Process(::GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    return wow64;
}
}  // namespace

namespace {
void LogUncaughtException(LPCWSTR where, LPCWSTR what)
{
    g_MyLog.Log(1, L"Uncaught exception in %s, dropped there: %s", where, what);
}
}  // namespace

CVarnixApp::CVarnixApp() : CWinApp(nullptr)
{
    AfxSetExceptionReporter(LogUncaughtException);
    m_bIsWow64 = IsWow64Process64();
    InitModulePaths();
    m_strVersion = L"6.21.10.8";

    wchar_t windowsDir[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windowsDir, MAX_PATH);
    if (windowsDir[0])
        m_strSystemDrive = CString(windowsDir).Left(2);

    AddEncipheredServerList(m_arrServerList);

    m_nSelectedOs = -1;
    m_bGptSystemDisk = FALSE;
    m_bConfigLoaded = FALSE;
    m_pDiskManager = new (std::nothrow) CDiskManager();
}

CVarnixApp::~CVarnixApp()
{
    delete m_pDiskManager;
    m_pDiskManager = nullptr;
    if (m_bRebootOnExit)
        RebootSystem();
}

void CVarnixApp::InitModulePaths()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    m_strExePath = path;
    m_strExeName = ::PathFindFileNameW(path);
    ::PathRemoveFileSpecW(path);
    m_strExeDir = path;
}
