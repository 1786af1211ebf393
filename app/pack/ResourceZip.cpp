/*
 * Reads a zip archive out of the bytes that CResourceFile holds, using a reader opened with
 * ZipOpenFromMemory. LoadFromResource and Attach both close what was open, take the new bytes
 * through the base class and then open the reader, so m_hZip is set only while bytes are loaded.
 * FindEntry walks the entries through GetEntryInfo, looking for the name the caller put in
 * m_szWantedName and m_nMatchMode beforehand. UnzipEntry inflates one entry into a new buffer.
 */
#include "app/pack/ResourceZip.h"
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

CResourceZip::~CResourceZip()
{
    Close();
}

void CResourceZip::Close()
{
    CResourceFile::Close();
    if (m_hZip)
        ZipClose(m_hZip);
    // Nulled so that the destructor's Close, after an explicit one, does not close the reader
    // twice.
    m_hZip = nullptr;
}

BOOL CResourceZip::LoadFromResource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    Close();
    // The && keeps the reader from opening on bytes the base class failed to load.
    return CResourceFile::LoadFromResource(module, name, type) && OpenReader();
}

BOOL CResourceZip::Attach(void* data, int size, BOOL notOwned)
{
    Close();
    return CResourceFile::Attach(data, size, notOwned) && OpenReader();
}

// Opens the zip reader on the bytes just taken; bytes that are no archive are dropped again.
BOOL CResourceZip::OpenReader()
{
    m_hZip = ZipOpenFromMemory(m_pData, m_nSize);
    if (!m_hZip)
        Close();
    return m_hZip != nullptr;
}

BOOL CResourceZip::GetEntryInfo(int index, ZipItemInfo* info)
{
    if (!m_bLoaded || !m_hZip || !info)
        return FALSE;
    ZipItemInfo item;
    if (ZipGetItem(m_hZip, index, &item) != kZipOk)
        return FALSE;
    info->index = item.index;
    info->attributes = item.attributes;
    info->accessTime = item.accessTime;
    info->creationTime = item.creationTime;
    info->modificationTime = item.modificationTime;
    info->compressedSize = item.compressedSize;
    info->uncompressedSize = item.uncompressedSize;
    // wcsncpy leaves no terminator when the name fills the buffer, so the last slot is set by
    // hand; a name longer than kZipNameLength - 1 characters comes back cut.
    wcsncpy(info->name, item.name, kZipNameLength - 1);
    info->name[kZipNameLength - 1] = L'\0';
    return TRUE;
}

namespace {

// Maps a character to the form that is compared: a backslash becomes a slash and letters become
// lower case, so "A\b" and "a/B" fold alike.
wchar_t FoldForMatch(wchar_t ch)
{
    if (ch == L'\\')
        return L'/';
    return static_cast<wchar_t>(towlower(ch));
}

// Case-blind comparison of count characters, where either slash stands for the other.
bool SameNamePart(const wchar_t* first, const wchar_t* second, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (FoldForMatch(first[i]) != FoldForMatch(second[i]))
            return false;
    }
    return true;
}

bool NameMatches(const wchar_t* entryName, const wchar_t* wanted, int mode)
{
    const size_t entryLength = wcslen(entryName);
    const size_t wantedLength = wcslen(wanted);
    switch (mode) {
    case kMatchEnd:
        // Compares the last wantedLength characters: with entry "skins/main.xml" (14) and wanted
        // "MAIN.XML" (8), the comparison starts at offset 6.
        return entryLength >= wantedLength
            && SameNamePart(entryName + entryLength - wantedLength, wanted, wantedLength);
    case kMatchAnywhere:
        for (size_t start = 0; start + wantedLength <= entryLength; ++start) {
            if (SameNamePart(entryName + start, wanted, wantedLength))
                return true;
        }
        return false;
    // kMatchBeginning and any unknown mode compare a prefix, so entry "Skins/Blue/Main.xml"
    // matches wanted "skins\blue".
    default:
        return entryLength >= wantedLength && SameNamePart(entryName, wanted, wantedLength);
    }
}

}  // namespace

BOOL CResourceZip::FindEntry(ZipItemInfo* info)
{
    if (!m_bLoaded || !m_hZip || !info)
        return FALSE;
    ZipItemInfo summary;
    if (ZipGetItem(m_hZip, kZipSummaryIndex, &summary) != kZipOk || summary.index < 1)
        return FALSE;
    // The search starts at m_nLastIndex itself, or at 0 while it is negative, so calling again
    // without changing the name or the index finds the same entry again.
    for (int index = m_nLastIndex < 0 ? 0 : m_nLastIndex; index < summary.index; ++index) {
        if (!GetEntryInfo(index, info))
            return FALSE;
        if (NameMatches(info->name, m_szWantedName, m_nMatchMode)) {
            m_nLastIndex = index;
            return TRUE;
        }
    }
    return FALSE;
}

void* CResourceZip::UnzipEntry(int index)
{
    if (!m_bLoaded || !m_hZip)
        return nullptr;
    ZipItemInfo info;
    if (!GetEntryInfo(index, &info) || (info.attributes & FILE_ATTRIBUTE_DIRECTORY) || info.uncompressedSize < 0
        || info.uncompressedSize > 0x7FFFFFF0 - 10)
        return nullptr;
    BYTE* buffer = static_cast<BYTE*>(malloc(static_cast<size_t>(info.uncompressedSize) + 10));
    if (!buffer)
        return nullptr;
    // The 10 bytes after the data are zeroed so a text entry can be read as a terminated string; a
    // 5-byte entry gets a 15-byte buffer with bytes 5 to 14 zero.
    memset(buffer + info.uncompressedSize, 0, 10);
    // Only a whole entry with a matching CRC is handed out: a partial one would pass for data.
    if (ZipUnzipItem(m_hZip, index, buffer, info.uncompressedSize + 2) != kZipOk) {
        free(buffer);
        return nullptr;
    }
    // The caller owns the buffer and releases it with free.
    return buffer;
}
