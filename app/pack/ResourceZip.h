#pragma once
// A zip archive held in memory, with a name lookup over its entries. The program's resource
// pack is one: skins and the OEM values are read from it by name.
#include <mutex>
#include <windows.h>
#include "app/pack/ResourceFile.h"
#include "app/pack/ZipReader.h"

// How FindEntry compares the wanted name with an entry name (without regard to case).
enum ZipMatchMode {
    kMatchBeginning = 0,
    kMatchEnd = 1,
    kMatchAnywhere = 2,
};

class CResourceZip : public CResourceFile {
public:
    CResourceZip() = default;
    ~CResourceZip() override;

    void Close() override;
    BOOL LoadFromResource(HMODULE module, LPCWSTR name, LPCWSTR type) override;
    // Takes the bytes and opens the zip reader on them; FALSE (and closed) when they are no zip.
    BOOL Attach(void* data, int size, BOOL notOwned) override;

    BOOL GetEntryInfo(int index, ZipItemInfo* info);
    // Searches from m_nLastIndex for an entry matching m_szWantedName by m_nMatchMode; the
    // match's index becomes m_nLastIndex. '\' and '/' count as the same character.
    BOOL FindEntry(ZipItemInfo* info);
    // The entry's bytes in a new malloc'ed buffer (10 zero bytes behind them), or null for a
    // folder, a missing entry or one that does not inflate whole with a matching CRC.
    void* UnzipEntry(int index);

    ZipHandle* m_hZip = nullptr;
    int m_nMatchMode = kMatchBeginning;
    int m_nLastIndex = -1;
    wchar_t m_szWantedName[kZipNameLength] = {};
    // Serialises a whole lookup (wanted name, last index, the reader's open entry): skins are
    // loaded from worker threads too.
    std::mutex m_lookupLock;

private:
    BOOL OpenReader();
};
