/*
 * Wraps a CArray of CString, whose element arguments pass by const reference, under MFC's member
 * names. Members that only forward are inline here; those that build a CString from an LPCWSTR are
 * in the .cpp. Copy construction and assignment are deleted, so the contents move between arrays
 * only through Copy, Append or the array form of InsertAt.
 */
#pragma once
// CStringArray: MFC's growable array of strings (its own class, as in MFC, not a CArray).
#include "classlib/CArray.h"
#include "classlib/CString.h"

class CStringArray {
public:
    CStringArray() {}
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    INT_PTR GetSize() const { return m_arr.GetSize(); }
    INT_PTR GetCount() const { return m_arr.GetCount(); }
    INT_PTR GetUpperBound() const { return m_arr.GetUpperBound(); }
    bool IsEmpty() const { return m_arr.IsEmpty(); }
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) { m_arr.SetSize(newSize, growBy); }
    void FreeExtra() { m_arr.FreeExtra(); }
    void RemoveAll() { m_arr.RemoveAll(); }

    // GetAt and the const operator[] give read-only references, while ElementAt and the non-const
    // operator[] give writable ones into the same storage that GetData exposes.
    const CString& GetAt(INT_PTR index) const { return m_arr.GetAt(index); }
    void SetAt(INT_PTR index, LPCWSTR newElement);
    void SetAt(INT_PTR index, const CString& newElement);
    CString& ElementAt(INT_PTR index) { return m_arr.ElementAt(index); }
    const CString& operator[](INT_PTR index) const { return m_arr.GetAt(index); }
    CString& operator[](INT_PTR index) { return m_arr.ElementAt(index); }
    const CString* GetData() const { return m_arr.GetData(); }
    CString* GetData() { return m_arr.GetData(); }

    void SetAtGrow(INT_PTR index, LPCWSTR newElement);
    void SetAtGrow(INT_PTR index, const CString& newElement);
    INT_PTR Add(LPCWSTR newElement);
    INT_PTR Add(const CString& newElement);
    INT_PTR Append(const CStringArray& source);
    void Copy(const CStringArray& source);
    void InsertAt(INT_PTR index, LPCWSTR newElement, INT_PTR count = 1);
    void InsertAt(INT_PTR index, const CString& newElement, INT_PTR count = 1);
    void InsertAt(INT_PTR startIndex, const CStringArray* newArray);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);

private:
    CArray<CString, const CString&> m_arr;
};
