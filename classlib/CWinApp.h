#pragma once
// The application shell: one object per program, reached through AfxGetApp. The entry point
// (AppEntry.cpp, linked into programs only) runs InitInstance and, when it returns FALSE,
// ExitInstance, whose result becomes the process exit code.
#include <windows.h>
#include "classlib/CString.h"

class CWnd;

class CWinApp {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    // Message loop for programs whose InitInstance returns TRUE.
    virtual int Run();

    // Registry-based settings are not used; the name is only kept.
    void SetRegistryKey(LPCWSTR company) { m_strRegistryKey = company; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    CString m_strRegistryKey;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
inline void AfxEnableControlContainer() {}
