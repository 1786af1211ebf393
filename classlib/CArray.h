#pragma once
// CArray: MFC's growable array.
//
// Elements are moved BITWISE, as MFC moves them: growing copies the block with memcpy and
// frees the old one without running destructors, and inserting or removing shifts the tail
// with memmove. Only removed elements are destroyed. So an element type must be trivially
// relocatable (no pointers into itself); in exchange a record that owns a handle or a string
// is never destroyed while it is still in the array.
#include <windows.h>
#include <cstring>
#include <new>
#include <stdexcept>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) {}
    ~CArray() { SetSize(0); }
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    bool IsEmpty() const { return m_nSize == 0; }

    // growBy -1 keeps the current growth; 0 means the default growth (an eighth, 4 to 1024).
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0); }

    // Out-of-range indexes throw std::out_of_range (MFC throws its invalid-argument exception).
    const TYPE& GetAt(INT_PTR index) const { CheckIndex(index); return m_pData[index]; }
    TYPE& GetAt(INT_PTR index) { CheckIndex(index); return m_pData[index]; }
    void SetAt(INT_PTR index, ARG_TYPE newElement) { CheckIndex(index); m_pData[index] = newElement; }
    TYPE& ElementAt(INT_PTR index) { CheckIndex(index); return m_pData[index]; }
    const TYPE& ElementAt(INT_PTR index) const { CheckIndex(index); return m_pData[index]; }
    const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
    TYPE& operator[](INT_PTR index) { return ElementAt(index); }
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    void SetAtGrow(INT_PTR index, ARG_TYPE newElement);
    INT_PTR Add(ARG_TYPE newElement)
    {
        INT_PTR index = m_nSize;
        SetAtGrow(index, newElement);
        return index;
    }
    INT_PTR Append(const CArray& source);   // returns the index of the first appended element
    void Copy(const CArray& source);
    void InsertAt(INT_PTR index, ARG_TYPE newElement, INT_PTR count = 1);
    void InsertAt(INT_PTR startIndex, const CArray* newArray);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);

private:
    void CheckIndex(INT_PTR index) const
    {
        if (index < 0 || index >= m_nSize)
            throw std::out_of_range("CArray index out of range");
    }
    // The index of `element` when it lives in this array, else -1. Growing or shifting would
    // leave a reference into the array dangling (MFC's Add(arr[i]) reads freed memory).
    INT_PTR IndexOf(const void* element) const
    {
        const char* p = static_cast<const char*>(element);
        const char* first = reinterpret_cast<const char*>(m_pData);
        if (!m_pData || p < first || p >= first + m_nSize * sizeof(TYPE))
            return -1;
        return (p - first) / static_cast<INT_PTR>(sizeof(TYPE));
    }
    static void ConstructElements(TYPE* elements, INT_PTR count)
    {
        // Zeroed first, then default-initialised: plain records start out as zeros, as in MFC.
        memset(static_cast<void*>(elements), 0, count * sizeof(TYPE));
        for (INT_PTR i = 0; i < count; ++i)
            ::new (static_cast<void*>(elements + i)) TYPE;
    }
    static void DestroyElements(TYPE* elements, INT_PTR count)
    {
        for (INT_PTR i = 0; i < count; ++i)
            elements[i].~TYPE();
    }
    // Makes `count` fresh default elements at `index`, shifting the tail up.
    void OpenGap(INT_PTR index, INT_PTR count);
    // Moves the elements into a block of `newMaxSize` slots; constructs nothing.
    void Reallocate(INT_PTR newMaxSize);
    INT_PTR GrownCapacity(INT_PTR minSize) const;

    TYPE* m_pData;
    INT_PTR m_nSize;
    INT_PTR m_nMaxSize;
    INT_PTR m_nGrowBy;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reallocate(INT_PTR newMaxSize)
{
    TYPE* data = static_cast<TYPE*>(::operator new(newMaxSize * sizeof(TYPE)));
    if (m_nSize > 0)
        memcpy(static_cast<void*>(data), static_cast<const void*>(m_pData), m_nSize * sizeof(TYPE));
    ::operator delete(static_cast<void*>(m_pData));
    m_pData = data;
    m_nMaxSize = newMaxSize;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::GrownCapacity(INT_PTR minSize) const
{
    if (minSize <= m_nMaxSize)
        return m_nMaxSize;
    if (!m_pData)
        return minSize > m_nGrowBy ? minSize : m_nGrowBy;
    INT_PTR growBy = m_nGrowBy;
    if (growBy == 0) {
        growBy = m_nSize / 8;
        growBy = growBy < 4 ? 4 : (growBy > 1024 ? 1024 : growBy);
    }
    INT_PTR grown = m_nMaxSize + growBy;
    return minSize > grown ? minSize : grown;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR newSize, INT_PTR growBy)
{
    if (newSize < 0)
        throw std::out_of_range("CArray size below zero");
    if (growBy >= 0)
        m_nGrowBy = growBy;
    if (newSize == 0) {
        DestroyElements(m_pData, m_nSize);
        ::operator delete(static_cast<void*>(m_pData));
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (newSize < m_nSize) {
        DestroyElements(m_pData + newSize, m_nSize - newSize);
    } else if (newSize > m_nSize) {
        if (newSize > m_nMaxSize)
            Reallocate(GrownCapacity(newSize));
        ConstructElements(m_pData + m_nSize, newSize - m_nSize);
    }
    m_nSize = newSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize == 0)
        SetSize(0);
    else if (m_nSize != m_nMaxSize)
        Reallocate(m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR index, ARG_TYPE newElement)
{
    if (index < 0)
        throw std::out_of_range("CArray index out of range");
    if (index >= m_nSize) {
        INT_PTR aliased = IndexOf(&newElement);
        SetSize(index + 1);
        if (aliased >= 0) {
            m_pData[index] = m_pData[aliased];
            return;
        }
    }
    m_pData[index] = newElement;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& source)
{
    INT_PTR oldSize = m_nSize;
    INT_PTR count = source.m_nSize;   // read before growing: the source may be this array
    SetSize(m_nSize + count);
    for (INT_PTR i = 0; i < count; ++i)
        m_pData[oldSize + i] = source.m_pData[i];
    return oldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& source)
{
    if (this == &source)
        return;
    SetSize(source.m_nSize);
    for (INT_PTR i = 0; i < m_nSize; ++i)
        m_pData[i] = source.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::OpenGap(INT_PTR index, INT_PTR count)
{
    if (count == 0)
        return;
    if (index >= m_nSize) {
        SetSize(index + count);
        return;
    }
    INT_PTR oldSize = m_nSize;
    if (oldSize + count > m_nMaxSize)
        Reallocate(GrownCapacity(oldSize + count));
    memmove(static_cast<void*>(m_pData + index + count), static_cast<const void*>(m_pData + index),
            (oldSize - index) * sizeof(TYPE));
    ConstructElements(m_pData + index, count);
    m_nSize = oldSize + count;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR index, ARG_TYPE newElement, INT_PTR count)
{
    if (index < 0 || count < 0)
        throw std::out_of_range("CArray index out of range");
    if (count == 0)
        return;
    INT_PTR aliased = IndexOf(&newElement);
    if (aliased >= index && index < m_nSize)
        aliased += count;
    OpenGap(index, count);
    for (INT_PTR i = 0; i < count; ++i) {
        if (aliased >= 0)
            m_pData[index + i] = m_pData[aliased];
        else
            m_pData[index + i] = newElement;
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR startIndex, const CArray* newArray)
{
    if (startIndex < 0 || !newArray || newArray == this)
        throw std::invalid_argument("CArray::InsertAt needs another array");
    OpenGap(startIndex, newArray->m_nSize);
    for (INT_PTR i = 0; i < newArray->m_nSize; ++i)
        m_pData[startIndex + i] = newArray->m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR index, INT_PTR count)
{
    if (index < 0 || count < 0 || index + count > m_nSize)
        throw std::out_of_range("CArray index out of range");
    if (count == 0)
        return;
    DestroyElements(m_pData + index, count);
    INT_PTR moved = m_nSize - (index + count);
    if (moved > 0)
        memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + count),
                moved * sizeof(TYPE));
    m_nSize -= count;
}
