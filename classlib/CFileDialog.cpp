/*
 * Wraps the system's open and save dialogs in one OPENFILENAMEW. The constructor turns MFC's
 * arguments into system form and points m_ofn at buffers held by the object itself, so those
 * pointers stay valid for the object's lifetime. DoModal fills m_szFileName with the chosen path,
 * which the getters then split.
 */
#include "classlib/CFileDialog.h"
#include <cwchar>
#include "classlib/CWinApp.h"
#include "classlib/CWnd.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefaultExtension(defaultExtension), m_strFilter(filter)
{
    // The system wants the extension without its dot.
    if (m_strDefaultExtension.GetLength() > 0 && m_strDefaultExtension[0] == L'.')
        m_strDefaultExtension = m_strDefaultExtension.Mid(1);
    if (fileName)
        ::wcsncpy(m_szFileName, fileName, (sizeof(m_szFileName) / sizeof(m_szFileName[0])) - 1);
    // "Text|*.txt||" becomes "Text\0*.txt\0\0", the double-terminated list the system reads.
    m_strFilter.Replace(L'|', L'\0');

    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    m_ofn.hInstance = AfxGetInstanceHandle();
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = (sizeof(m_szFileName) / sizeof(m_szFileName[0]));
    m_ofn.lpstrDefExt = m_strDefaultExtension.IsEmpty() ? nullptr : m_strDefaultExtension.GetString();
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal()
{
    if (!m_ofn.hwndOwner) {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd)
            m_ofn.hwndOwner = app->m_pMainWnd->m_hWnd;
    }
    const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    // Both a cancel and a dialog failure give IDCANCEL.
    return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const
{
    const CString path(m_szFileName);
    // With no backslash, ReverseFind gives -1, so the whole string is returned; "C:\docs\a.txt"
    // gives "a.txt".
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}
