/*
 * Implements the program's side of 7-Zip's interfaces and drives one extraction of an in-memory
 * archive into a folder. ArchiveExtractor::Load loads the library and makes its archive handler,
 * our input stream and our two callbacks, each with one reference. Open points InFileStream at the
 * caller's bytes and lets the handler read them. Extract hands ArchiveExtractCallBack to the
 * handler, which for each item calls GetStream, then PrepareOperation, writes into the returned
 * OutFileStream and ends with SetOperationResult. Between those calls the callback keeps the
 * item's path, attributes, time and open stream, and it records the first failure, which Extract
 * reports ahead of the handler's HRESULT.
 */
#include "app/pack/SevenZipClient.h"
#include <cstring>
#include <new>
#include "app/MyLog.h"
#include "app/pack/ArchiveItemPath.h"
#include "app/util/FileUtil.h"
#include "classlib/SystemErrorText.h"

namespace {

const UINT32 kMaxWriteBytes = 0x2000000;   // 32 MiB per WriteFile call
// Used for an item whose archive stores no path or an empty one; it is joined onto the output
// folder like any other path.
const wchar_t kNamelessItem[] = L"[Content]";

HRESULT HResultFromLastError()
{
    const DWORD error = ::GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure with no recorded error code becomes E_FAIL
    // rather than success.
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A property value that frees what the library allocated in it (a BSTR path).
class PropertyValue {
public:
    // operator& hands out the inner PROPVARIANT so that GetProperty can fill it. When the scope
    // ends, the destructor's PropVariantClear frees any BSTR the library put there. Copying is
    // deleted so that no value is freed twice.
    PropertyValue() { ::PropVariantInit(&m_value); }
    ~PropertyValue() { ::PropVariantClear(&m_value); }
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    PROPVARIANT* operator&() { return &m_value; }
    const PROPVARIANT& operator*() const { return m_value; }

private:
    PROPVARIANT m_value;
};

HRESULT CopyPassword(const CString& text, BSTR* password)
{
    if (!password)
        return E_POINTER;
    *password = ::SysAllocString(text);
    // SysAllocString returns null when allocation fails, which is reported as E_OUTOFMEMORY.
    return *password ? S_OK : E_OUTOFMEMORY;
}

// 7-Zip on Unix stores the POSIX mode in the high 16 bits; Windows takes only its own bits.
DWORD WindowsAttributes(DWORD attributes)
{
    // A set bit in the top four marks a Unix mode, so 0x81A40020 becomes 0x0020, while 0x00000021
    // passes unchanged.
    return (attributes & 0xF0000000) ? (attributes & 0x3FFF) : attributes;
}

bool IsFolder(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// InFileStream

void InFileStream::SetMemory(const BYTE* data, UINT64 size)
{
    m_pData = data;
    // A null pointer forces the size to zero, so GetSize reports 0 and Read aborts.
    m_nSize = data ? size : 0;
    m_nPosition = 0;
}

STDMETHODIMP InFileStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown, ISequentialInStream and IInStream share one table through IInStream, so they get
    // the same pointer; IStreamGetSize is the second base and needs its own cast.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialInStream) || IsEqualIID(iid, IID_IInStream))
        *object = static_cast<IInStream*>(this);
    else if (IsEqualIID(iid, IID_IStreamGetSize))
        *object = static_cast<IStreamGetSize*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) InFileStream::AddRef() { return ::InterlockedIncrement(&m_nRefCount); }

STDMETHODIMP_(ULONG) InFileStream::Release()
{
    const LONG count = ::InterlockedDecrement(&m_nRefCount);
    // Objects start with one reference and the last Release deletes them, which is why the
    // destructors are private and the objects are created with new.
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP InFileStream::Read(void* data, UINT32 size, UINT32* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (!m_pData)
        return E_ABORT;
    // Seek keeps m_nPosition within 0..m_nSize, so the subtraction cannot wrap. With 100 bytes at
    // position 90, a request for 32 copies 10; at the end it copies 0 and still returns S_OK.
    const UINT64 left = m_nSize - m_nPosition;
    const UINT32 count = left < size ? static_cast<UINT32>(left) : size;
    memcpy(data, m_pData + m_nPosition, count);
    m_nPosition += count;
    if (processedSize)
        *processedSize = count;
    return S_OK;
}

STDMETHODIMP InFileStream::Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition)
{
    INT64 base = 0;
    switch (seekOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<INT64>(m_nPosition); break;
    case STREAM_SEEK_END: base = static_cast<INT64>(m_nSize); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    INT64 target = 0;
    // The sum is checked for INT64 overflow before the range test. With 100 bytes at position 40,
    // STREAM_SEEK_CUR by -50 gives -10 and fails without moving.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || static_cast<UINT64>(target) > m_nSize)
        return E_FAIL;
    m_nPosition = static_cast<UINT64>(target);
    if (newPosition)
        *newPosition = m_nPosition;
    return S_OK;
}

STDMETHODIMP InFileStream::GetSize(UINT64* size)
{
    if (!size)
        return E_POINTER;
    *size = m_nSize;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// OutFileStream

OutFileStream::~OutFileStream() { Close(); }

HRESULT OutFileStream::Close()
{
    // Closing twice is harmless, because the handle is reset to INVALID_HANDLE_VALUE whatever
    // CloseHandle returns.
    if (m_hFile == INVALID_HANDLE_VALUE)
        return S_OK;
    const BOOL closed = ::CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return closed ? S_OK : HResultFromLastError();
}

STDMETHODIMP OutFileStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialOutStream) || IsEqualIID(iid, IID_IOutStream)) {
        *object = static_cast<IOutStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OutFileStream::AddRef() { return ::InterlockedIncrement(&m_nRefCount); }

STDMETHODIMP_(ULONG) OutFileStream::Release()
{
    const LONG count = ::InterlockedDecrement(&m_nRefCount);
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP OutFileStream::Write(const void* data, UINT32 size, UINT32* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    DWORD written = 0;
    // At most kMaxWriteBytes go out per call, and the reported count tells the caller how much was
    // taken, so a larger block needs several calls.
    if (!::WriteFile(m_hFile, data, size < kMaxWriteBytes ? size : kMaxWriteBytes, &written, nullptr))
        return HResultFromLastError();
    if (processedSize)
        *processedSize = written;
    return S_OK;
}

STDMETHODIMP OutFileStream::Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition)
{
    // STREAM_SEEK_SET, CUR and END equal FILE_BEGIN, FILE_CURRENT and FILE_END (0, 1, 2), so the
    // origin is passed to SetFilePointerEx unchanged.
    if (seekOrigin > FILE_END)
        return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(m_hFile, distance, &position, seekOrigin))
        return HResultFromLastError();
    if (newPosition)
        *newPosition = static_cast<UINT64>(position.QuadPart);
    return S_OK;
}

STDMETHODIMP OutFileStream::SetSize(UINT64 newSize)
{
    LARGE_INTEGER zero = {}, current, wanted, reached;
    wanted.QuadPart = static_cast<LONGLONG>(newSize);
    // Remembers the current position, moves to newSize, sets the end of file there (cutting or
    // growing the file), then moves back so that writing resumes where it was.
    if (!::SetFilePointerEx(m_hFile, zero, &current, FILE_CURRENT) ||
        !::SetFilePointerEx(m_hFile, wanted, &reached, FILE_BEGIN) || reached.QuadPart != wanted.QuadPart ||
        !::SetEndOfFile(m_hFile) || !::SetFilePointerEx(m_hFile, current, nullptr, FILE_BEGIN))
        return E_FAIL;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// ArchiveOpenCallBack

STDMETHODIMP ArchiveOpenCallBack::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IArchiveOpenCallback))
        *object = static_cast<IArchiveOpenCallback*>(this);
    else if (IsEqualIID(iid, IID_ICryptoGetTextPassword))
        *object = static_cast<ICryptoGetTextPassword*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ArchiveOpenCallBack::AddRef() { return ::InterlockedIncrement(&m_nRefCount); }

STDMETHODIMP_(ULONG) ArchiveOpenCallBack::Release()
{
    const LONG count = ::InterlockedDecrement(&m_nRefCount);
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP ArchiveOpenCallBack::SetTotal(const UINT64*, const UINT64*) { return S_OK; }
STDMETHODIMP ArchiveOpenCallBack::SetCompleted(const UINT64*, const UINT64*) { return S_OK; }

STDMETHODIMP ArchiveOpenCallBack::CryptoGetTextPassword(BSTR* password)
{
    if (!m_bPasswordDefined)
        return E_ABORT;
    return CopyPassword(m_strPassword, password);
}

// ---------------------------------------------------------------------------------------------
// ArchiveExtractCallBack

ArchiveExtractCallBack::~ArchiveExtractCallBack() { ReleaseOutStream(); }

void ArchiveExtractCallBack::Init(IInArchive* archive, const CString& outputFolder)
{
    m_pArchive = archive;
    m_strOutputFolder = outputFolder;
    // Makes the folder end with a backslash: "C:\out" becomes "C:\out\", and an empty folder
    // becomes "\".
    if (m_strOutputFolder.IsEmpty() || m_strOutputFolder[m_strOutputFolder.GetLength() - 1] != L'\\')
        m_strOutputFolder += L'\\';
    // The progress functions are cleared, so a caller sets them after Init.
    m_pfnTotal = nullptr;
    m_pfnCompleted = nullptr;
    m_pfnOperationResult = nullptr;
}

void ArchiveExtractCallBack::ReleaseOutStream()
{
    if (m_pOutStream)
        m_pOutStream->Release();
    m_pOutStream = nullptr;
}

STDMETHODIMP ArchiveExtractCallBack::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IProgress) || IsEqualIID(iid, IID_IArchiveExtractCallback))
        *object = static_cast<IArchiveExtractCallback*>(this);
    else if (IsEqualIID(iid, IID_ICryptoGetTextPassword))
        *object = static_cast<ICryptoGetTextPassword*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ArchiveExtractCallBack::AddRef() { return ::InterlockedIncrement(&m_nRefCount); }

STDMETHODIMP_(ULONG) ArchiveExtractCallBack::Release()
{
    const LONG count = ::InterlockedDecrement(&m_nRefCount);
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP ArchiveExtractCallBack::SetTotal(UINT64 total)
{
    if (m_pfnTotal)
        m_pfnTotal(total);
    return S_OK;
}

STDMETHODIMP ArchiveExtractCallBack::SetCompleted(const UINT64* completeValue)
{
    if (m_pfnCompleted && completeValue)
        m_pfnCompleted(*completeValue);
    return S_OK;
}

STDMETHODIMP ArchiveExtractCallBack::GetStream(UINT32 index, ISequentialOutStream** outStream, INT32 askExtractMode)
{
    *outStream = nullptr;
    ReleaseOutStream();

    {
        PropertyValue path;
        const HRESULT got = m_pArchive->GetProperty(index, kpidPath, &path);
        if (FAILED(got))
            return got;
        // A missing path or an empty BSTR gets kNamelessItem; any other variant type is an error.
        if ((*path).vt == VT_EMPTY || ((*path).vt == VT_BSTR && !((*path).bstrVal && *(*path).bstrVal)))
            m_strItemPath = kNamelessItem;
        else if ((*path).vt == VT_BSTR)
            m_strItemPath = (*path).bstrVal;
        else
            return E_FAIL;
    }
    // For test and skip modes only the path is needed, for the log in SetOperationResult, and no
    // stream is given.
    if (askExtractMode != kAskExtract)
        return S_OK;

    {
        PropertyValue attributes;
        const HRESULT got = m_pArchive->GetProperty(index, kpidAttrib, &attributes);
        if (FAILED(got))
            return got;
        // Each property is optional: VT_EMPTY clears its flag, so a value from the previous item
        // is not reused.
        if ((*attributes).vt == VT_EMPTY)
            m_bAttributesDefined = 0;
        else if ((*attributes).vt == VT_UI4) {
            m_dwAttributes = (*attributes).ulVal;
            m_bAttributesDefined = 1;
        } else
            return E_FAIL;
    }
    {
        PropertyValue isDir;
        const HRESULT got = m_pArchive->GetProperty(index, kpidIsDir, &isDir);
        if (FAILED(got))
            return got;
        if ((*isDir).vt == VT_BOOL)
            m_bIsDir = (*isDir).boolVal != VARIANT_FALSE;
        else if ((*isDir).vt == VT_EMPTY)
            m_bIsDir = 0;
        else
            return E_FAIL;
    }
    {
        PropertyValue mtime;
        const HRESULT got = m_pArchive->GetProperty(index, kpidMTime, &mtime);
        if (FAILED(got))
            return got;
        if ((*mtime).vt == VT_EMPTY)
            m_bMTimeDefined = 0;
        else if ((*mtime).vt == VT_FILETIME) {
            m_mtime = (*mtime).filetime;
            m_bMTimeDefined = 1;
        } else
            return E_FAIL;
    }

    // An item may only ever land inside the output folder; one that would not is skipped and
    // the extraction counts as failed.
    if (!ResolveArchiveItemPath(m_strOutputFolder, m_strItemPath, m_strItemFullPath)) {
        g_MyLog.Log(1, L"Refused the archive item \"%s\": its path leaves %s", m_strItemPath.GetString(),
                    m_strOutputFolder.GetString());
        SetError(kExtractItemRefused);
        m_bAttributesDefined = 0;
        m_bMTimeDefined = 0;
        m_strItemFullPath.Empty();
        return S_OK;
    }

    if (m_bIsDir) {
        if (!CreateFolderPath(m_strItemFullPath))
            g_MyLog.Log(1, L"Could not create the folder %s", m_strItemFullPath.GetString());
        return S_OK;
    }
    // Most items land in a folder that an earlier item made: one look instead of a call per level.
    const CString parent = m_strItemFullPath.Left(m_strItemFullPath.ReverseFind(L'\\'));
    if (!IsFolder(parent))
        CreateFolderPath(parent);

    // An existing file is removed before CREATE_ALWAYS; if that fails, the whole extraction ends
    // with E_ABORT and kExtractCannotReplaceFile.
    if (!DeleteFileForce(m_strItemFullPath)) {
        g_MyLog.Log(1, L"Could not replace %s: %s", m_strItemFullPath.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        SetError(kExtractCannotReplaceFile);
        return E_ABORT;
    }
    const HANDLE file = ::CreateFileW(m_strItemFullPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        g_MyLog.Log(1, L"Could not create %s: %s", m_strItemFullPath.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        SetError(kExtractCannotCreateFile);
        return E_ABORT;
    }
    // The stream takes over the handle; if the stream cannot be made, the handle is closed here.
    m_pOutStream = new (std::nothrow) OutFileStream(file);
    if (!m_pOutStream) {
        ::CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    // The stream's initial reference stays in m_pOutStream until SetOperationResult; this AddRef
    // is for the reference handed out through *outStream.
    m_pOutStream->AddRef();
    *outStream = m_pOutStream;
    return S_OK;
}

STDMETHODIMP ArchiveExtractCallBack::PrepareOperation(INT32 askExtractMode)
{
    // Remembers whether this item is really written, because SetOperationResult sets attributes
    // only then.
    m_bExtractMode = askExtractMode == kAskExtract;
    return S_OK;
}

STDMETHODIMP ArchiveExtractCallBack::SetOperationResult(INT32 operationResult)
{
    if (m_pfnOperationResult)
        m_pfnOperationResult(operationResult);
    if (m_pOutStream) {
        // The time is set through the still-open handle after the last write, so no later write
        // changes it.
        if (m_bMTimeDefined)
            ::SetFileTime(m_pOutStream->Handle(), nullptr, nullptr, &m_mtime);
        const HRESULT closed = m_pOutStream->Close();
        ReleaseOutStream();
        if (FAILED(closed))
            return closed;
        // A damaged file is not left behind for a tool to be run from.
        if (operationResult != kOperationOk)
            ::DeleteFileW(m_strItemFullPath);
    }
    // A damaged item is recorded but S_OK is returned, so the callback does not itself stop the
    // extraction; Extract later reports kExtractItemDamaged.
    if (operationResult != kOperationOk) {
        g_MyLog.Log(1, L"The archive item \"%s\" is damaged (result %d)", m_strItemPath.GetString(),
                    static_cast<int>(operationResult));
        SetError(kExtractItemDamaged);
        return S_OK;
    }
    // Attributes are set by path once the file is closed; m_strItemFullPath is empty for a refused
    // item.
    if (m_bExtractMode && m_bAttributesDefined && !m_strItemFullPath.IsEmpty())
        ::SetFileAttributesW(m_strItemFullPath, WindowsAttributes(m_dwAttributes));
    return S_OK;
}

STDMETHODIMP ArchiveExtractCallBack::CryptoGetTextPassword(BSTR* password)
{
    if (!m_bPasswordDefined) {
        // Unlike the open callback, the extraction also records why it stopped.
        SetError(kExtractPasswordAsked);
        return E_ABORT;
    }
    return CopyPassword(m_strPassword, password);
}

// ---------------------------------------------------------------------------------------------
// ArchiveExtractor

int ArchiveExtractor::Load(const CString& libraryPath)
{
    // Any earlier load is undone first, so Load can be called again on the same object.
    Release();
    m_hLibrary = ::LoadLibraryW(libraryPath);
    if (!m_hLibrary) {
        g_MyLog.Log(1, L"Could not load %s: %s", libraryPath.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        return kLoadNoLibrary;
    }
    const CreateObjectFunc createObject =
        reinterpret_cast<CreateObjectFunc>(reinterpret_cast<void (*)()>(::GetProcAddress(m_hLibrary, "CreateObject")));
    if (!createObject)
        return kLoadNoCreateObject;
    void* archive = nullptr;
    // Asks the library for its 7z handler's IInArchive; the returned pointer carries the one
    // reference that Release gives back.
    if (createObject(&CLSID_SevenZipFormat7z, &IID_IInArchive, &archive) != S_OK || !archive)
        return kLoadNoArchiveObject;
    m_pArchive = static_cast<IInArchive*>(archive);

    m_pInStream = new (std::nothrow) InFileStream();
    m_pOpenCallback = new (std::nothrow) ArchiveOpenCallBack();
    m_pExtractCallback = new (std::nothrow) ArchiveExtractCallBack();
    // After a failed allocation, the objects already made stay in their members until Release.
    if (!m_pInStream || !m_pOpenCallback || !m_pExtractCallback)
        return kLoadNoArchiveObject;
    return kLoadReady;
}

HRESULT ArchiveExtractor::Open(const BYTE* data, UINT64 size)
{
    // A null or empty archive is refused before the stream is touched. The bytes must stay valid
    // until Release, because the stream reads them where they lie.
    if (!m_pArchive || !data || size == 0)
        return E_FAIL;
    m_pInStream->SetMemory(data, size);
    return m_pArchive->Open(m_pInStream, nullptr, m_pOpenCallback);
}

int ArchiveExtractor::Extract(const CString& outputFolder)
{
    if (!m_pArchive)
        return kExtractFailed;
    m_pExtractCallback->Init(m_pArchive, outputFolder);
    // A null index list with 0xFFFFFFFF items asks for every item, and test mode 0 writes the
    // files.
    const HRESULT result = m_pArchive->Extract(nullptr, 0xFFFFFFFF, 0, m_pExtractCallback);
    // The callback's first recorded failure outranks the handler's HRESULT, so an item refused for
    // its path reports kExtractItemRefused even when the handler returned S_OK.
    if (m_pExtractCallback->ErrorCode() != kExtractDone)
        return m_pExtractCallback->ErrorCode();
    return result == S_OK ? kExtractDone : kExtractFailed;
}

void ArchiveExtractor::Release()
{
    // The archive may still hold our stream and callbacks: it goes first, the library last.
    if (m_pArchive) {
        m_pArchive->Close();
        m_pArchive->Release();
        m_pArchive = nullptr;
    }
    // Each object has one reference from its creation; releasing it here deletes it unless
    // something else still holds a reference.
    if (m_pExtractCallback)
        m_pExtractCallback->Release();
    if (m_pOpenCallback)
        m_pOpenCallback->Release();
    if (m_pInStream)
        m_pInStream->Release();
    m_pExtractCallback = nullptr;
    m_pOpenCallback = nullptr;
    m_pInStream = nullptr;
    if (m_hLibrary)
        ::FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
}
