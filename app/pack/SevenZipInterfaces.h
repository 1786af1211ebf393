/*
 * Declares 7-Zip's library interfaces as abstract structs whose virtual methods, in declaration
 * order, form the tables the loaded library calls through. Alongside them are the identifiers that
 * QueryInterface compares, the item property numbers that GetStream reads, the extract callback's
 * ask modes and result, and the type of the library's CreateObject. The only body here is
 * SevenZipInterfaceId, which builds each interface identifier at compile time.
 */
#pragma once
// 7-Zip's library interfaces as its binary interface lays them out (the library is 7z.dll, carried
// by the program as a resource).
#include <windows.h>
#include <objidl.h>

// ---------------------------------------------------------------------------------------------
// 7-Zip's interfaces. Method order is the virtual-table order the library calls through; every
// identifier is {23170F69-40C1-278A-0000-00gg00ss0000} with the interface's group and number.

constexpr GUID SevenZipInterfaceId(BYTE group, BYTE number)
{
    // Only Data4 differs between interfaces: SevenZipInterfaceId(0x06, 0x60) puts 0x06 in byte 3
    // and 0x60 in byte 5, giving {23170F69-40C1-278A-0000-000600600000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, number, 0, 0}};
}

// Its Data4 does not follow the interface pattern, so it is spelled out in full.
constexpr GUID CLSID_SevenZipFormat7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};
constexpr GUID IID_IProgress = SevenZipInterfaceId(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = SevenZipInterfaceId(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = SevenZipInterfaceId(0x03, 0x02);
constexpr GUID IID_IInStream = SevenZipInterfaceId(0x03, 0x03);
constexpr GUID IID_IOutStream = SevenZipInterfaceId(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = SevenZipInterfaceId(0x03, 0x06);
constexpr GUID IID_ICryptoGetTextPassword = SevenZipInterfaceId(0x05, 0x10);
constexpr GUID IID_IArchiveOpenCallback = SevenZipInterfaceId(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = SevenZipInterfaceId(0x06, 0x20);
constexpr GUID IID_IInArchive = SevenZipInterfaceId(0x06, 0x60);

// Item properties (PROPID) that the extraction reads.
enum SevenZipPropertyId : PROPID {
    kpidPath = 3,       // VT_BSTR, or VT_EMPTY when the archive stores no name
    kpidIsDir = 6,      // VT_BOOL
    kpidSize = 7,       // VT_UI8
    kpidAttrib = 9,     // VT_UI4; 7-Zip on Unix puts the POSIX mode in the high 16 bits
    kpidMTime = 12,     // VT_FILETIME
};

// IArchiveExtractCallback's ask modes and SetOperationResult's results.
enum SevenZipAskMode : INT32 { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
// Only success is named; SetOperationResult treats every other value as a damaged item.
enum SevenZipOperationResult : INT32 { kOperationOk = 0 };

struct ISequentialInStream : public IUnknown {
    // processedSize may report fewer bytes than size.
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processedSize) = 0;
};
// A derived interface adds its methods after its base's, so Seek follows Read in IInStream's
// table.
struct IInStream : public ISequentialInStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) = 0;
};
struct IStreamGetSize : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSize(UINT64* size) = 0;
};
struct ISequentialOutStream : public IUnknown {
    // processedSize tells how many of the size bytes were taken; OutFileStream takes at most
    // kMaxWriteBytes per call.
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processedSize) = 0;
};
struct IOutStream : public ISequentialOutStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(UINT64 newSize) = 0;
};
struct IProgress : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completeValue) = 0;
};
struct IArchiveOpenCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;
};
// IProgress's two methods come first in the table, so ArchiveExtractCallBack answers IID_IProgress
// with the same pointer as IID_IArchiveExtractCallback.
struct IArchiveExtractCallback : public IProgress {
    // askExtractMode is one of SevenZipAskMode, and *outStream may be left null.
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** outStream, INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 operationResult) = 0;
};
struct ICryptoGetTextPassword : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};
// The methods after Extract are declared so that the table's order holds through its end.
struct IInArchive : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64* maxCheckStartPosition,
                                          IArchiveOpenCallback* openCallback) = 0;
    // ArchiveExtractor::Release calls this before the handler's last Release.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* numItems) = 0;
    // Fills a PROPVARIANT that the caller must clear, which PropertyValue does.
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 numItems, INT32 testMode,
                                             IArchiveExtractCallback* extractCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32 index, BSTR* name, PROPID* propID,
                                                             VARTYPE* varType) = 0;
};

// The library's one entry point.
typedef HRESULT(WINAPI* CreateObjectFunc)(const GUID* classId, const GUID* interfaceId, void** object);
