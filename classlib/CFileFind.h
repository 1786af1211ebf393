#pragma once
// CFileFind: a folder search with MFC's look-ahead. FindFile finds the first entry but does not
// make it current; each FindNextFile makes the next entry current and answers FALSE when that
// entry is the last one, so the usual loop is
//     BOOL more = finder.FindFile(pattern);
//     while (more) { more = finder.FindNextFile(); ...use finder... }
#include "classlib/CString.h"

class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    virtual BOOL FindFile(LPCWSTR pattern = nullptr, DWORD unused = 0);   // NULL: "*.*"
    virtual BOOL FindNextFile();
    void Close();

    // About the current entry; empty or FALSE before the first FindNextFile.
    CString GetFileName() const;
    CString GetFilePath() const;   // the pattern's folder, a backslash and the name
    CString GetFileTitle() const;  // the name without its extension
    CString GetRoot() const { return m_strRoot; }
    ULONGLONG GetLength() const;
    BOOL GetCreationTime(FILETIME* time) const;
    BOOL GetLastAccessTime(FILETIME* time) const;
    BOOL GetLastWriteTime(FILETIME* time) const;

    BOOL MatchesMask(DWORD mask) const;
    BOOL IsDots() const;   // "." or ".."
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsSystem() const { return MatchesMask(FILE_ATTRIBUTE_SYSTEM); }
    BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
    BOOL IsCompressed() const { return MatchesMask(FILE_ATTRIBUTE_COMPRESSED); }
    BOOL IsTemporary() const { return MatchesMask(FILE_ATTRIBUTE_TEMPORARY); }
    BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }

private:
    HANDLE m_hContext;
    bool m_bHasFound;   // m_found holds the current entry
    bool m_bHasNext;    // m_next holds the entry after it
    WIN32_FIND_DATAW m_found;
    WIN32_FIND_DATAW m_next;
    CString m_strRoot;
};
