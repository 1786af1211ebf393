#pragma once
// Our side of 7-Zip's library interfaces: the archive stream, the extracted files, the callbacks
// and one extraction attempt's objects.
#include "app/pack/SevenZipInterfaces.h"
#include "classlib/CString.h"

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
