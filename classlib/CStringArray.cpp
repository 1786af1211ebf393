/*
 * Forwards each operation to the CArray in m_arr. The LPCWSTR overloads first build a temporary
 * CString from the pointer, in which NULL becomes an empty string, so m_arr only ever receives
 * CString arguments.
 */
#include "classlib/CStringArray.h"

void CStringArray::SetAt(INT_PTR index, LPCWSTR newElement)
{
    m_arr.SetAt(index, CString(newElement));
}

void CStringArray::SetAt(INT_PTR index, const CString& newElement)
{
    m_arr.SetAt(index, newElement);
}

void CStringArray::SetAtGrow(INT_PTR index, LPCWSTR newElement)
{
    m_arr.SetAtGrow(index, CString(newElement));
}

void CStringArray::SetAtGrow(INT_PTR index, const CString& newElement)
{
    m_arr.SetAtGrow(index, newElement);
}

INT_PTR CStringArray::Add(LPCWSTR newElement)
{
    return m_arr.Add(CString(newElement));
}

INT_PTR CStringArray::Add(const CString& newElement)
{
    return m_arr.Add(newElement);
}

// Returns the inner array's result unchanged.
INT_PTR CStringArray::Append(const CStringArray& source)
{
    return m_arr.Append(source.m_arr);
}

void CStringArray::Copy(const CStringArray& source)
{
    m_arr.Copy(source.m_arr);
}

void CStringArray::InsertAt(INT_PTR index, LPCWSTR newElement, INT_PTR count)
{
    m_arr.InsertAt(index, CString(newElement), count);
}

void CStringArray::InsertAt(INT_PTR index, const CString& newElement, INT_PTR count)
{
    m_arr.InsertAt(index, newElement, count);
}

// Reaches the source's inner array; a null source pointer is passed on as null rather than
// dereferenced.
void CStringArray::InsertAt(INT_PTR startIndex, const CStringArray* newArray)
{
    m_arr.InsertAt(startIndex, newArray ? &newArray->m_arr : nullptr);
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count)
{
    m_arr.RemoveAt(index, count);
}
