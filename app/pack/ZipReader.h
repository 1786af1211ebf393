#pragma once
// Reading a zip archive that lies in memory: entry records and inflating entries into a
// caller's buffer. One handle serves one thread at a time.
#include <windows.h>

// Result codes; the last one of any call is also kept process-wide (ZipLastResult).
enum ZipResult : DWORD {
    kZipOk = 0,
    kZipCannotOpen = 0x200,
    kZipBufferFull = 0x600,          // the entry holds more than the buffer took
    kZipHeaderMismatch = 0x700,      // the local header does not match the directory record
    kZipBadExtraField = 0x800,
    kZipNeedsPassword = 0x1000,
    kZipBadArgument = 0x10000,       // no handle, index out of range
    kZipNotReader = 0x80000,
    kZipInflateFailed = 0x5000000,   // the data cannot be inflated, ends early or fails its CRC
};

const int kZipNameLength = 260;
const int kZipSummaryIndex = -1;     // asks ZipGetItem for the number of entries

struct ZipItemInfo {
    int index;                       // for kZipSummaryIndex: the number of entries
    wchar_t name[kZipNameLength];    // cleaned of drive prefixes, leading separators and ".."
    DWORD attributes;                // Windows file attributes (0x10 folder)
    FILETIME accessTime;
    FILETIME creationTime;
    FILETIME modificationTime;
    int compressedSize;
    int uncompressedSize;
};

class ZipReader;

struct ZipHandle {
    int kind;                        // kZipHandleReader
    ZipReader* reader;
};
const int kZipHandleReader = 1;

// The bytes must stay in place until ZipClose. Null when they are no zip archive.
ZipHandle* ZipOpenFromMemory(const void* data, int size);
DWORD ZipGetItem(ZipHandle* handle, int index, ZipItemInfo* info);
// Succeeds (kZipOk) only when the whole entry was inflated into buffer and its CRC matched.
DWORD ZipUnzipItem(ZipHandle* handle, int index, void* buffer, int bufferSize);
DWORD ZipClose(ZipHandle* handle);
DWORD ZipLastResult();
