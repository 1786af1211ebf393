/*
 * Unpacks the tools archive carried in the program into the work folder with the 7-Zip library
 * carried next to it. The library is written as a new file, compared byte for byte and kept open
 * with a read-only handle. CResourceP7z::ExtractAll then loads it and repeats the whole load, open
 * and extract sequence up to kExtractAttempts times. After that the handle is closed and the
 * library file is deleted again. ExtractToolsThreadProc runs all of this on its own thread and
 * turns an exception into exit code 1.
 */
#include "app/pack/ToolsArchive.h"
#include <cstring>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/pack/SevenZipClient.h"
#include "classlib/UncaughtException.h"
#include "classlib/SystemErrorText.h"

namespace {

// Each attempt loads the library and opens the archive again from scratch, so one attempt's state
// never carries into the next.
const int kExtractAttempts = 5;

bool FileHoldsBytes(HANDLE file, const BYTE* bytes, int size)
{
    LARGE_INTEGER fileSize = {};
    // Sizes are compared first, so the loop below only ever compares files of the expected length;
    // a file one byte longer fails here.
    if (!::GetFileSizeEx(file, &fileSize) || fileSize.QuadPart != size)
        return false;
    // The file is read in chunks of 64 KiB: 150000 bytes arrive as 65536, 65536 and 18928.
    BYTE piece[65536];
    int offset = 0;
    while (offset < size) {
        DWORD read = 0;
        // A read of 0 before size bytes means the file ended early, and a chunk longer than what
        // remains means it outgrew size; either one fails, as does any byte that differs.
        if (!::ReadFile(file, piece, sizeof(piece), &read, nullptr) || read == 0 ||
            read > static_cast<DWORD>(size - offset) || memcmp(piece, bytes + offset, read) != 0)
            return false;
        offset += static_cast<int>(read);
    }
    return true;
}

// Writes the library into a file that must not exist yet, then reopens it so that nobody can
// write, rename or delete it while it is checked against the bytes and loaded: the loader itself
// opens for reading only, so a read handle shared for reading keeps it loadable, whereas the
// writing handle would not. Returns that handle, or INVALID_HANDLE_VALUE (nothing left on disk).
HANDLE WriteCheckedLibrary(const CString& path, const CResourceFile& library)
{
    // CREATE_NEW fails when the path already exists, so an existing 7z.dll is never overwritten or
    // reused; the whole extraction fails instead.
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        g_MyLog.Log(1, L"Could not create %s: %s", path.GetString(), SystemErrorText(::GetLastError()).GetString());
        return INVALID_HANDLE_VALUE;
    }
    DWORD written = 0;
    bool done = ::WriteFile(file, library.Data(), static_cast<DWORD>(library.Size()), &written, nullptr) &&
                written == static_cast<DWORD>(library.Size());
    // The write handle is closed even after a failed write, and a failed close also counts as
    // failure.
    done = ::CloseHandle(file) && done;
    if (done) {
        // FILE_SHARE_READ lets the loader open the file while this handle blocks writing, renaming
        // and deleting.
        file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        done = file != INVALID_HANDLE_VALUE;
        if (done && !FileHoldsBytes(file, library.Data(), library.Size())) {
            ::CloseHandle(file);
            done = false;
        }
    }
    if (!done) {
        g_MyLog.Log(1, L"Could not write and check %s: %s", path.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        ::DeleteFileW(path);
        return INVALID_HANDLE_VALUE;
    }
    // The caller owns this handle and must close it once extraction is over.
    return file;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CResourceP7z

BOOL CResourceP7z::ExtractAll(const CString& outputFolder, const CString&)
{
    // Without archive bytes there is nothing to open, so no attempt is made.
    if (!m_bLoaded || !m_pData || m_nSize <= 0)
        return FALSE;
    for (int attempt = 1; attempt <= kExtractAttempts; ++attempt) {
        ArchiveExtractor extractor;
        int failure = extractor.Load(m_strLibraryPath);
        if (failure == ArchiveExtractor::kLoadReady) {
            const HRESULT opened = extractor.Open(m_pData, static_cast<UINT64>(m_nSize));
            // A failed Open is reported as kExtractFailed; otherwise the extractor's own result is
            // kept.
            failure = opened == S_OK ? extractor.Extract(outputFolder) : kExtractFailed;
        }
        // Release runs on every path before the result is checked, so every attempt drops what it
        // loaded.
        extractor.Release();
        if (failure == kExtractDone)
            return TRUE;
        // The number of each failed attempt and its failure code go to the log, and the loop moves
        // on to the next attempt.
        g_MyLog.Log(1, L"Tools archive: attempt %d of %d failed (%d)", attempt, kExtractAttempts, failure);
    }
    g_MyLog.Log(1, L"Tools archive: extraction into %s failed", outputFolder.GetString());
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// The extraction at start-up

unsigned __stdcall ExtractToolsThreadProc(void* app)
{
    try {
        ExtractToolsArchive(static_cast<CVarnixApp*>(app)->m_strWorkDir);
    } catch (...) {
        // An exception thrown anywhere in the extraction ends up here, so it never leaves the
        // thread procedure.
        AfxReportCurrentException(L"the tools extraction");   // the tools are then missing, as after a failure
        return 1;
    }
    return 0;
}

BOOL ExtractToolsArchive(const CString& workFolder)
{
    CResourceFile library;
    CResourceP7z archive(workFolder + L"\\7z.dll");
    // Both resources must load; the archive object already knows the library path inside
    // workFolder.
    if (!LoadSevenZipDllResource(&library, L"") || !LoadToolsArchiveResource(&archive, L"")) {
        g_MyLog.Log(1, L"Tools archive: the program carries no 7-Zip library or no archive");
        return FALSE;
    }
    const BOOL extracted = ExtractArchiveWithLibrary(workFolder, library, archive);
    if (extracted)
        g_MyLog.Log(1, L"Tools archive: unpacked into %s", workFolder.GetString());
    return extracted;
}

BOOL ExtractArchiveWithLibrary(const CString& workFolder, const CResourceFile& library, CResourceP7z& archive)
{
    if (!library.IsLoaded() || library.Size() <= 0 || !archive.IsLoaded() || archive.Size() <= 0)
        return FALSE;
    // The library goes to archive.LibraryPath(), the same path ExtractAll loads from, and nothing
    // is extracted unless it was written and checked.
    const HANDLE held = WriteCheckedLibrary(archive.LibraryPath(), library);
    if (held == INVALID_HANDLE_VALUE)
        return FALSE;
    // The empty password is never used by ExtractAll.
    const BOOL extracted = archive.ExtractAll(workFolder, L"");
    ::CloseHandle(held);
    // Deletes only a plain file. The attributes are first reset to normal so that a read-only flag
    // cannot block the deletion. A failed deletion does not change the result.
    const DWORD attributes = ::GetFileAttributesW(archive.LibraryPath());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetFileAttributesW(archive.LibraryPath(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(archive.LibraryPath());
    }
    return extracted;
}
