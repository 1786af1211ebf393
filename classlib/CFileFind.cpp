/*
 * Walks a directory listing with a look-ahead of one entry. FindFile fetches the first match into
 * m_next; each FindNextFile moves m_next into m_found, which every getter reads, and fetches the
 * entry after it. FindNextFile therefore answers FALSE while handing over the last entry, so a
 * loop must still handle that entry. The getters give empty or zero values until FindNextFile has
 * been called once.
 */
#include "classlib/CFileFind.h"

CFileFind::CFileFind() : m_hContext(nullptr), m_bHasFound(false), m_bHasNext(false), m_found(), m_next() {}

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    if (m_hContext)
        FindClose(m_hContext);
    m_hContext = nullptr;
    m_bHasFound = false;
    m_bHasNext = false;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCWSTR pattern, DWORD)
{
    Close();
    // A null pattern lists every entry of the current directory.
    if (!pattern)
        pattern = L"*.*";
    HANDLE context = FindFirstFileW(pattern, &m_next);
    if (context == INVALID_HANDLE_VALUE)
        return FALSE;
    wchar_t fullPath[MAX_PATH];
    DWORD length = GetFullPathNameW(pattern, MAX_PATH, fullPath, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        FindClose(context);
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // The root is the full pattern up to its last separator.
    m_strRoot = fullPath;
    int backslash = m_strRoot.ReverseFind(L'\\');
    int slash = m_strRoot.ReverseFind(L'/');
    int separator = backslash > slash ? backslash : slash;
    if (separator >= 0)
        m_strRoot.Truncate(separator);
    m_hContext = context;
    m_bHasNext = true;
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_hContext || !m_bHasNext)
        return FALSE;
    m_found = m_next;
    m_bHasFound = true;
    m_bHasNext = ::FindNextFileW(m_hContext, &m_next) != FALSE;
    return m_bHasNext;
}

CString CFileFind::GetFileName() const
{
    return m_bHasFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    if (!m_bHasFound)
        return CString();
    CString path = m_strRoot;
    // A separator is added unless the root already ends in one; a root of "C:" and the file
    // "a.txt" give "C:\a.txt".
    if (path.IsEmpty() || (path.Right(1) != L"\\" && path.Right(1) != L"/"))
        path += L'\\';
    return path + m_found.cFileName;
}

CString CFileFind::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

ULONGLONG CFileFind::GetLength() const
{
    if (!m_bHasFound)
        return 0;
    return (static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow;
}

BOOL CFileFind::GetCreationTime(FILETIME* time) const
{
    if (!m_bHasFound || !time)
        return FALSE;
    *time = m_found.ftCreationTime;
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* time) const
{
    if (!m_bHasFound || !time)
        return FALSE;
    *time = m_found.ftLastAccessTime;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* time) const
{
    if (!m_bHasFound || !time)
        return FALSE;
    *time = m_found.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::MatchesMask(DWORD mask) const
{
    return m_bHasFound && (m_found.dwFileAttributes & mask) != 0;
}

BOOL CFileFind::IsDots() const
{
    // Only a directory named exactly "." or ".." counts.
    if (!IsDirectory())
        return FALSE;
    const wchar_t* name = m_found.cFileName;
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}
