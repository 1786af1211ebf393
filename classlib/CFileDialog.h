#pragma once
// The system's open and save dialogs. The filter takes MFC's form: "text|pattern|...||".
#include <windows.h>
#include <commdlg.h>
#include "classlib/CString.h"

class CWnd;

class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                CWnd* pParentWnd = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK when the user chose a file, else IDCANCEL.
    INT_PTR DoModal();
    CString GetPathName() const { return m_szFileName; }
    CString GetFileName() const;
    CString GetFileExt() const;

    // Callers may set lpstrTitle and lpstrInitialDir before DoModal.
    OPENFILENAMEW m_ofn = {};

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefaultExtension;
    CString m_strFilter;   // '|' turned into the terminators the system expects
    wchar_t m_szFileName[32768] = L"";
};
