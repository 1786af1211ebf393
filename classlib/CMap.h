/*
 * Hash map whose bucket count is fixed before the first insertion. Each bucket is a singly linked
 * chain of Assoc nodes, and a key's bucket is HashKey(key) modulo the table size. The table is
 * allocated lazily by the first operator[] or by InitHashTable. RemoveAll frees the table but
 * keeps its size, so a later insert allocates a table of the same size. Keys are compared with
 * operator== after hashing, and a POSITION is the address of an Assoc.
 */
#pragma once
// CMap: MFC's hash map (chained buckets, 17 by default), walked with POSITION values.
#include <windows.h>
#include <cstdlib>

#include "classlib/CString.h"

struct CPositionTag;
typedef CPositionTag* POSITION;

// Integers, enums and pointers: MFC's Park-Miller mix of the value. Texts (pointers or strings)
// hash their characters, so a CMap<CString, LPCTSTR, ...> finds keys by content.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    // Schrage's form of multiplying by 16807 modulo 2147483647 without overflow. Key 5 gives quot
    // 0, rem 5, so the result is 84035. Key 127773 gives -2836, and adding 2147483647 yields
    // 2147480811. Only the low 32 bits of a pointer count, since long is 32 bits on Windows.
    ldiv_t value = ldiv(static_cast<long>((DWORD_PTR)key), 127773);
    value.rem = 16807 * value.rem - 2836 * value.quot;
    if (value.rem < 0)
        value.rem += 2147483647;
    return static_cast<UINT>(value.rem);
}

inline UINT HashKey(LPCWSTR key)
{
    UINT hash = 0;
    // The hash is multiplied by 33 and the character is added, with unsigned wraparound. For "ab":
    // 97, then 97 * 33 + 98 = 3299.
    while (*key)
        hash = (hash << 5) + hash + *key++;
    return hash;
}
inline UINT HashKey(LPCSTR key)
{
    UINT hash = 0;
    while (*key)
        hash = (hash << 5) + hash + static_cast<BYTE>(*key++);
    return hash;
}
inline UINT HashKey(const CString& key) { return HashKey(key.GetString()); }
inline UINT HashKey(const CStringA& key) { return HashKey(key.GetString()); }

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
public:
    // Block size is ignored; the map uses 17 buckets until InitHashTable chooses another count.
    explicit CMap(INT_PTR /*blockSize*/ = 10) : m_pHashTable(nullptr), m_nHashTableSize(17), m_nCount(0) {}
    ~CMap() { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    // Takes effect only while the map is empty, as in MFC.
    void InitHashTable(UINT hashSize, BOOL allocateNow = TRUE)
    {
        // A zero size is refused because the bucket is taken modulo the table size.
        if (m_nCount != 0 || hashSize == 0)
            return;
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nHashTableSize = hashSize;
        if (allocateNow)
            m_pHashTable = new Assoc*[hashSize]();
    }

    BOOL Lookup(ARG_KEY key, VALUE& value) const
    {
        const Assoc* assoc = Find(key);
        if (!assoc)
            return FALSE;
        value = assoc->value;
        return TRUE;
    }
    // Adds the key with a default value when it is missing.
    VALUE& operator[](ARG_KEY key)
    {
        if (Assoc* assoc = Find(key))
            return assoc->value;
        // The table is null only while the map is empty, so this InitHashTable call always takes
        // effect.
        if (!m_pHashTable)
            InitHashTable(m_nHashTableSize);
        // Example: key 5 hashes to 84035, and 84035 % 17 = 4.
        UINT bucket = HashKey(key) % m_nHashTableSize;
        // The new node links to the former head of its chain. KEY and VALUE are
        // default-constructed and the key is then assigned.
        Assoc* assoc = new Assoc{m_pHashTable[bucket], KEY(), VALUE()};
        assoc->key = key;
        m_pHashTable[bucket] = assoc;   // newest first within a bucket, as in MFC
        ++m_nCount;
        return assoc->value;
    }
    // Overwrites the value of an existing key; otherwise inserts the key.
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (!m_pHashTable)
            return FALSE;
        // link points at whichever pointer refers to the current node, so unlinking the first node
        // of a bucket and unlinking a later one are the same assignment.
        Assoc** link = &m_pHashTable[HashKey(key) % m_nHashTableSize];
        for (; *link; link = &(*link)->next) {
            if ((*link)->key == key) {
                Assoc* found = *link;
                *link = found->next;
                delete found;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        if (m_pHashTable) {
            for (UINT i = 0; i < m_nHashTableSize; ++i) {
                // Frees every chain node by node, then the table itself; the bucket count survives
                // for the next allocation.
                while (Assoc* assoc = m_pHashTable[i]) {
                    m_pHashTable[i] = assoc->next;
                    delete assoc;
                }
            }
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
    }

    // Walks bucket by bucket; the order is the table's, not the order of insertion.
    POSITION GetStartPosition() const { return m_nCount ? reinterpret_cast<POSITION>(FirstFrom(0)) : nullptr; }
    void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const
    {
        Assoc* assoc = reinterpret_cast<Assoc*>(position);
        key = assoc->key;
        value = assoc->value;
        // When a chain ends, the key is hashed again to find its bucket, and the walk resumes at
        // the next non-empty bucket. Example: from bucket 4, with buckets 5 to 8 empty, it
        // continues at bucket 9. After the last bucket the position becomes NULL.
        Assoc* next = assoc->next;
        if (!next)
            next = FirstFrom(HashKey(assoc->key) % m_nHashTableSize + 1);
        position = reinterpret_cast<POSITION>(next);
    }

private:
    struct Assoc {
        Assoc* next;
        KEY key;
        VALUE value;
    };

    // With no table there are no keys, so lookups on a fresh map do not allocate.
    Assoc* Find(ARG_KEY key) const
    {
        if (!m_pHashTable)
            return nullptr;
        for (Assoc* assoc = m_pHashTable[HashKey(key) % m_nHashTableSize]; assoc; assoc = assoc->next) {
            if (assoc->key == key)
                return assoc;
        }
        return nullptr;
    }
    Assoc* FirstFrom(UINT bucket) const
    {
        // A start index at or past the table size returns null, which ends a walk after the last
        // bucket.
        for (; m_pHashTable && bucket < m_nHashTableSize; ++bucket) {
            if (m_pHashTable[bucket])
                return m_pHashTable[bucket];
        }
        return nullptr;
    }

    // Array of chain heads, one per bucket; null until the first insertion or InitHashTable.
    Assoc** m_pHashTable;
    UINT m_nHashTableSize;
    INT_PTR m_nCount;
};
