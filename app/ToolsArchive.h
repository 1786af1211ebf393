#pragma once
// Unpacking the tools archive into the work folder at start-up. 7-Zip's library (7z.dll, carried
// as a resource) does the decoding; this file is its client: the library's interfaces as its
// binary interface lays them out, our streams and callbacks, and the extraction itself.
#include <windows.h>
#include <objidl.h>
#include "app/ResourceFile.h"
#include "classlib/CString.h"

// ---------------------------------------------------------------------------------------------
// 7-Zip's interfaces. Method order is the virtual-table order the library calls through; every
// identifier is {23170F69-40C1-278A-0000-00gg00ss0000} with the interface's group and number.

constexpr GUID SevenZipInterfaceId(BYTE group, BYTE number)
{
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, number, 0, 0}};
}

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
enum SevenZipOperationResult : INT32 { kOperationOk = 0 };

struct ISequentialInStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processedSize) = 0;
};
struct IInStream : public ISequentialInStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) = 0;
};
struct IStreamGetSize : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSize(UINT64* size) = 0;
};
struct ISequentialOutStream : public IUnknown {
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
struct IArchiveExtractCallback : public IProgress {
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** outStream, INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 operationResult) = 0;
};
struct ICryptoGetTextPassword : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};
struct IInArchive : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64* maxCheckStartPosition,
                                          IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* numItems) = 0;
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

// ---------------------------------------------------------------------------------------------
// Our side of the interfaces. Each object starts with one reference, held by its creator.

// The archive as the library reads it: bytes in memory (the resource), read where they lie.
class InFileStream final : public IInStream, public IStreamGetSize {
public:
    InFileStream() = default;
    // The bytes stay the caller's and must outlive the stream.
    void SetMemory(const BYTE* data, UINT64 size);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Copies what is left up to size; fewer bytes near the end, S_OK all the same.
    STDMETHODIMP Read(void* data, UINT32 size, UINT32* processedSize) override;
    // Origins STREAM_SEEK_SET/CUR/END; a target before the start or past the end is E_FAIL and
    // leaves the position where it was.
    STDMETHODIMP Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) override;
    STDMETHODIMP GetSize(UINT64* size) override;

private:
    ~InFileStream() = default;
    LONG m_nRefCount = 1;
    const BYTE* m_pData = nullptr;
    UINT64 m_nPosition = 0;
    UINT64 m_nSize = 0;
};

// One extracted file on disk.
class OutFileStream final : public IOutStream {
public:
    explicit OutFileStream(HANDLE file) : m_hFile(file) {}
    // Closes the file now (the time and attributes are set after the last write); the HRESULT
    // of the failure when the close fails.
    HRESULT Close();
    HANDLE Handle() const { return m_hFile; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Write(const void* data, UINT32 size, UINT32* processedSize) override;
    STDMETHODIMP Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) override;
    STDMETHODIMP SetSize(UINT64 newSize) override;

private:
    ~OutFileStream();
    LONG m_nRefCount = 1;
    HANDLE m_hFile;
};

class ArchiveOpenCallBack final : public IArchiveOpenCallback, public ICryptoGetTextPassword {
public:
    ArchiveOpenCallBack() = default;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetTotal(const UINT64* files, const UINT64* bytes) override;
    STDMETHODIMP SetCompleted(const UINT64* files, const UINT64* bytes) override;
    // The archive is not encrypted: a request for a password ends the opening.
    STDMETHODIMP CryptoGetTextPassword(BSTR* password) override;

private:
    ~ArchiveOpenCallBack() = default;
    LONG m_nRefCount = 1;
    BOOL m_bPasswordDefined = FALSE;
    CString m_strPassword;
};

// Why an extraction stopped or failed (ArchiveExtractCallBack's error code, Extract's result).
enum ArchiveExtractError {
    kExtractDone = 0,
    kExtractCannotReplaceFile = 1,   // an existing file at the item's path could not be deleted
    kExtractCannotCreateFile = 2,
    kExtractPasswordAsked = 3,
    kExtractFailed = 4,              // the library failed without one of ours
    kExtractItemRefused = 5,         // an item's path would leave the output folder
    kExtractItemDamaged = 6,         // an item's data or checksum was wrong
};

class ArchiveExtractCallBack final : public IArchiveExtractCallback, public ICryptoGetTextPassword {
public:
    typedef void (*TotalFunc)(UINT64 total);
    typedef void (*CompletedFunc)(UINT64 completed);
    typedef void (*OperationResultFunc)(INT32 result);

    ArchiveExtractCallBack() = default;
    // archive is borrowed for the extraction; outputFolder ends with a backslash.
    void Init(IInArchive* archive, const CString& outputFolder);
    int ErrorCode() const { return m_nErrorCode; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetTotal(UINT64 total) override;
    STDMETHODIMP SetCompleted(const UINT64* completeValue) override;
    STDMETHODIMP GetStream(UINT32 index, ISequentialOutStream** outStream, INT32 askExtractMode) override;
    STDMETHODIMP PrepareOperation(INT32 askExtractMode) override;
    STDMETHODIMP SetOperationResult(INT32 operationResult) override;
    STDMETHODIMP CryptoGetTextPassword(BSTR* password) override;

    TotalFunc m_pfnTotal = nullptr;
    CompletedFunc m_pfnCompleted = nullptr;
    OperationResultFunc m_pfnOperationResult = nullptr;

private:
    ~ArchiveExtractCallBack();
    void ReleaseOutStream();
    // The first failure is the one reported.
    void SetError(int code)
    {
        if (m_nErrorCode == kExtractDone)
            m_nErrorCode = code;
    }

    LONG m_nRefCount = 1;
    BOOL m_bPasswordDefined = FALSE;
    CString m_strPassword;
    FILETIME m_mtime = {};
    DWORD m_dwAttributes = 0;
    BYTE m_bIsDir = 0;
    BYTE m_bAttributesDefined = 0;
    BYTE m_bMTimeDefined = 0;
    IInArchive* m_pArchive = nullptr;
    OutFileStream* m_pOutStream = nullptr;   // counted; null between items
    CString m_strItemPath;
    CString m_strOutputFolder;
    CString m_strItemFullPath;
    int m_nErrorCode = kExtractDone;
    BYTE m_bExtractMode = 0;
};

// One extraction attempt's objects: the library, its archive handler, our stream and callbacks.
class ArchiveExtractor {
public:
    enum LoadResult { kLoadReady = 0, kLoadNoLibrary = 1, kLoadNoCreateObject = 2, kLoadNoArchiveObject = 3 };

    ArchiveExtractor() = default;
    ~ArchiveExtractor() { Release(); }
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    int Load(const CString& libraryPath);   // a LoadResult
    // Points the input stream at the archive and lets the handler open it.
    HRESULT Open(const BYTE* data, UINT64 size);
    int Extract(const CString& outputFolder);   // an ArchiveExtractError
    // Releases the callbacks, the stream and the archive, then unloads the library.
    void Release();

private:
    HMODULE m_hLibrary = nullptr;
    IInArchive* m_pArchive = nullptr;
    InFileStream* m_pInStream = nullptr;
    ArchiveOpenCallBack* m_pOpenCallback = nullptr;
    ArchiveExtractCallBack* m_pExtractCallback = nullptr;
};

// A 7z archive in memory, extracted with the library at the given path.
class CResourceP7z : public CResourceFile {
public:
    explicit CResourceP7z(const CString& libraryPath) : m_strLibraryPath(libraryPath) {}
    ~CResourceP7z() override = default;

    const CString& LibraryPath() const { return m_strLibraryPath; }
    // Up to five attempts, each from the first item; TRUE when one of them extracted every item.
    // The archive is not encrypted, so the password goes unused.
    BOOL ExtractAll(const CString& outputFolder, const CString& password);

private:
    CString m_strLibraryPath;
};

// ---------------------------------------------------------------------------------------------
// The extraction at start-up.

// Thread procedure (argument: the application object); unpacks into its work folder. Returns 0.
unsigned __stdcall ExtractToolsThreadProc(void* app);
// Writes the program's 7-Zip library into workFolder as "7z.dll", unpacks the tools archive
// there, and deletes the library again. TRUE when everything was unpacked.
BOOL ExtractToolsArchive(const CString& workFolder);
// The same with the library's and the archive's bytes already loaded; nothing is written when
// either holds no data.
BOOL ExtractArchiveWithLibrary(const CString& workFolder, const CResourceFile& library, CResourceP7z& archive);

// Creates every folder along path (a trailing backslash is optional); true when the last exists.
bool CreateFolderPath(const CString& path);
// Where an archive item lands: outputFolder (ending with a backslash) + itemPath with "/" read as
// "\". False when the item would land anywhere but strictly below the output folder: an empty,
// rooted or drive-qualified path, a ":" (drive or stream), a ".." component, or anything that
// resolves outside.
bool ResolveArchiveItemPath(const CString& outputFolder, const CString& itemPath, CString& fullPath);
