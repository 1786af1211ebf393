/*
 * Lists the items of an ISO image and reads one item's bytes into memory, using 7-Zip's library
 * loaded at run time and its ISO handler. OpenedIso loads the library, creates the handler through
 * CreateObject, opens the file and hands it to the handler through FileStream. ListIso and
 * ReadIsoItem each build one OpenedIso, use Archive() only after Open has succeeded, and leave the
 * closing to its destructor. The COM objects here are plain C++ objects owned by their scopes, and
 * their reference counts are fixed, so no Release deletes them. Reading one item passes its index
 * to Extract with an ExtractCallback whose MemoryOutStream appends to the caller's string.
 */
#include "tests/support/IsoListing.h"
#include <windows.h>
#include <algorithm>
#include <memory>
#include "app/pack/SevenZipInterfaces.h"

namespace isolisting {
namespace {
// 7-Zip's ISO handler.
constexpr GUID kIsoFormat = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0xE7, 0x00, 0x00}};

// The objects below live on the caller's stack and outlive the archive object that holds them,
// so their counts only have to answer.
template <class Interface>
class StackObject : public Interface {
public:
    // These counts are fixed answers. The count never reaches zero, so the archive's Release calls
    // never free an object that its C++ scope still owns.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Owned by OpenedIso's unique_ptr. The file handle stays OpenedIso's to close.
class FileStream final : public IInStream, public IStreamGetSize {
public:
    explicit FileStream(HANDLE file) : m_file(file) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        // IUnknown and ISequentialInStream are answered with the IInStream pointer. IStreamGetSize
        // needs its own base's pointer because the object has two vtables.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialInStream) || IsEqualIID(iid, IID_IInStream))
            *object = static_cast<IInStream*>(this);
        else if (IsEqualIID(iid, IID_IStreamGetSize))
            *object = static_cast<IStreamGetSize*>(this);
        else
            return *object = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void* data, UINT32 size, UINT32* processed) override
    {
        DWORD read = 0;
        // At the end of the file ReadFile succeeds with 0 bytes read, which tells the reader that
        // the stream is done.
        const BOOL done = ::ReadFile(m_file, data, size, &read, nullptr);
        if (processed)
            *processed = read;
        return done ? S_OK : E_FAIL;
    }
    STDMETHODIMP Seek(INT64 offset, UINT32 origin, UINT64* position) override
    {
        LARGE_INTEGER distance, reached;
        distance.QuadPart = offset;
        // The origin passes straight through as the move method, because 0, 1 and 2 mean start,
        // current and end in both interfaces.
        if (!::SetFilePointerEx(m_file, distance, &reached, origin))
            return E_FAIL;
        if (position)
            *position = reached.QuadPart;
        return S_OK;
    }
    STDMETHODIMP GetSize(UINT64* size) override
    {
        LARGE_INTEGER length;
        if (!::GetFileSizeEx(m_file, &length))
            return E_FAIL;
        *size = length.QuadPart;
        return S_OK;
    }

private:
    HANDLE m_file;
};

class OpenCallback final : public StackObject<IArchiveOpenCallback> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IArchiveOpenCallback))
            return *object = nullptr, E_NOINTERFACE;
        *object = static_cast<IArchiveOpenCallback*>(this);
        return S_OK;
    }
    STDMETHODIMP SetTotal(const UINT64*, const UINT64*) override { return S_OK; }
    STDMETHODIMP SetCompleted(const UINT64*, const UINT64*) override { return S_OK; }
};

class MemoryOutStream final : public StackObject<ISequentialOutStream> {
public:
    explicit MemoryOutStream(std::string& bytes) : m_bytes(bytes) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ISequentialOutStream))
            return *object = nullptr, E_NOINTERFACE;
        *object = static_cast<ISequentialOutStream*>(this);
        return S_OK;
    }
    STDMETHODIMP Write(const void* data, UINT32 size, UINT32* processed) override
    {
        // Appends, so the several writes for one item join in order.
        m_bytes.append(static_cast<const char*>(data), size);
        if (processed)
            *processed = size;
        return S_OK;
    }

private:
    std::string& m_bytes;
};

class ExtractCallback final : public StackObject<IArchiveExtractCallback> {
public:
    explicit ExtractCallback(MemoryOutStream& stream) : m_stream(stream) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IProgress) && !IsEqualIID(iid, IID_IArchiveExtractCallback))
            return *object = nullptr, E_NOINTERFACE;
        *object = static_cast<IArchiveExtractCallback*>(this);
        return S_OK;
    }
    STDMETHODIMP SetTotal(UINT64) override { return S_OK; }
    STDMETHODIMP SetCompleted(const UINT64*) override { return S_OK; }
    STDMETHODIMP GetStream(UINT32, ISequentialOutStream** stream, INT32 askMode) override
    {
        *stream = askMode == kAskExtract ? &m_stream : nullptr;
        return S_OK;
    }
    STDMETHODIMP PrepareOperation(INT32) override { return S_OK; }
    STDMETHODIMP SetOperationResult(INT32 result) override
    {
        m_result = result;
        return S_OK;
    }
    INT32 Result() const { return m_result; }

private:
    MemoryOutStream& m_stream;
    // Stays -1 until 7-Zip reports a result. If no report comes, ReadIsoItem reads that as a
    // failure.
    INT32 m_result = -1;
};

std::wstring LibraryPath()
{
    wchar_t path[MAX_PATH] = {};
    // The environment variable wins. Otherwise the host path fixed at build time becomes a Windows
    // path, e.g. "/a/7z.dll" becomes "Z:\a\7z.dll".
    if (::GetEnvironmentVariableW(L"VARNIX_SEVENZIP_DLL", path, MAX_PATH) > 0)
        return path;
    std::wstring host = L"Z:" VARNIX_SEVENZIP_DLL_HOST_PATH;
    std::replace(host.begin(), host.end(), L'/', L'\\');
    return host;
}

// The library, the image file and the opened archive, for one call.
class OpenedIso {
public:
    ~OpenedIso()
    {
        // The archive is closed and released before its file handle closes and before the library
        // holding its code is unloaded.
        if (m_archive) {
            m_archive->Close();
            m_archive->Release();
        }
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
        if (m_library)
            ::FreeLibrary(m_library);
    }

    bool Open(const std::wstring& isoPath, std::wstring& error)
    {
        const std::wstring library = LibraryPath();
        // On any failure, whatever members are set so far stay for the destructor to free.
        m_library = ::LoadLibraryW(library.c_str());
        const auto create = m_library ? reinterpret_cast<CreateObjectFunc>(::GetProcAddress(m_library, "CreateObject")) : nullptr;
        if (!create) {
            error = L"cannot load 7-Zip's library " + library;
            return false;
        }
        // CreateObject fills m_archive with a counted reference, which the destructor releases.
        if (create(&kIsoFormat, &IID_IInArchive, reinterpret_cast<void**>(&m_archive)) != S_OK || !m_archive) {
            error = L"7-Zip's library has no ISO handler";
            return false;
        }
        m_file = ::CreateFileW(isoPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            error = L"cannot open " + isoPath;
            return false;
        }
        m_stream.reset(new FileStream(m_file));
        // 1 << 20 is 1048576 bytes, the limit given for how far the handler may look for the start
        // of the image.
        const UINT64 scanLimit = 1 << 20;
        if (m_archive->Open(m_stream.get(), &scanLimit, &m_openCallback) != S_OK) {
            error = L"7-Zip does not take " + isoPath + L" as an ISO image";
            return false;
        }
        return true;
    }

    IInArchive* Archive() const { return m_archive; }

private:
    HMODULE m_library = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::unique_ptr<FileStream> m_stream;
    // A member so that it outlives the open archive it was given to.
    OpenCallback m_openCallback;
    IInArchive* m_archive = nullptr;
};

IsoItem ItemAt(IInArchive* archive, UINT32 index)
{
    IsoItem item;
    PROPVARIANT value;
    ::PropVariantInit(&value);
    // A missing property or one of another type leaves the item's default. PropVariantClear frees
    // a BSTR before the next read.
    if (archive->GetProperty(index, kpidPath, &value) == S_OK && value.vt == VT_BSTR)
        item.path = value.bstrVal;
    ::PropVariantClear(&value);
    if (archive->GetProperty(index, kpidSize, &value) == S_OK && value.vt == VT_UI8)
        item.size = value.uhVal.QuadPart;
    ::PropVariantClear(&value);
    if (archive->GetProperty(index, kpidIsDir, &value) == S_OK && value.vt == VT_BOOL)
        item.isFolder = value.boolVal != VARIANT_FALSE;
    ::PropVariantClear(&value);
    return item;
}

std::wstring WithBackslashes(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}
}  // namespace

bool ListIso(const std::wstring& isoPath, std::vector<IsoItem>& items, std::wstring& error)
{
    items.clear();
    OpenedIso iso;
    if (!iso.Open(isoPath, error))
        return false;
    UINT32 count = 0;
    // The count call's result is not checked. On failure the count stays 0, and the list comes
    // back empty with true.
    iso.Archive()->GetNumberOfItems(&count);
    for (UINT32 index = 0; index < count; ++index)
        items.push_back(ItemAt(iso.Archive(), index));
    return true;
}

bool ReadIsoItem(const std::wstring& isoPath, const std::wstring& itemPath, std::string& bytes, std::wstring& error)
{
    bytes.clear();
    OpenedIso iso;
    if (!iso.Open(isoPath, error))
        return false;
    UINT32 count = 0;
    iso.Archive()->GetNumberOfItems(&count);
    // Slashes become backslashes on both sides and the comparison ignores case, so
    // "sources/BIG.bin" finds "sources\big.bin". The first matching file is read, and folders
    // never are.
    const std::wstring wanted = WithBackslashes(itemPath);
    for (UINT32 index = 0; index < count; ++index) {
        const IsoItem item = ItemAt(iso.Archive(), index);
        if (item.isFolder || _wcsicmp(WithBackslashes(item.path).c_str(), wanted.c_str()) != 0)
            continue;
        MemoryOutStream stream(bytes);
        ExtractCallback callback(stream);
        // Extracts one index with testMode 0. Both the call and the item's own result must
        // succeed.
        if (iso.Archive()->Extract(&index, 1, 0, &callback) != S_OK || callback.Result() != kOperationOk) {
            error = L"7-Zip could not read " + itemPath + L" from " + isoPath;
            return false;
        }
        return true;
    }
    // Reached when no file item matched, and bytes stay empty.
    error = L"no item " + itemPath + L" in " + isoPath;
    return false;
}

}  // namespace isolisting
