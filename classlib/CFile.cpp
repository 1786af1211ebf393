/*
 * Wraps a Win32 file handle with MFC's open flags and MFC's way of reporting errors. Open turns
 * the flags into CreateFileW arguments and records a failure in an optional CFileException; the
 * other operations turn a failing system call into a heap-allocated CFileException thrown through
 * ThrowOsError. OsErrorToException maps system codes to causes, and GetErrorMessage builds text
 * from the system code, or from the cause when there is none. m_hFile equal to
 * INVALID_HANDLE_VALUE means no file is open, and m_bCloseOnDelete tells the destructor whether
 * the handle belongs to this object.
 */
#include "classlib/CFile.h"

#include <shlwapi.h>
#include "classlib/SystemErrorText.h"

// INVALID_HANDLE_VALUE is the value that marks a CFile with no open file.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// A null target or zero capacity leaves nothing written; otherwise at most capacity - 1 characters
// are copied and the result always ends in a terminator.
void CopyMessage(const CString& text, LPWSTR target, UINT capacity)
{
    if (!target || capacity == 0)
        return;
    lstrcpynW(target, text, static_cast<int>(capacity));
}

// Short text used when an exception carries no system error code (m_lOsError is -1); any cause not
// listed gets the general text.
const wchar_t* CauseText(int cause)
{
    switch (cause) {
    case CFileException::fileNotFound: return L"file not found";
    case CFileException::badPath: return L"bad path";
    case CFileException::tooManyOpenFiles: return L"too many open files";
    case CFileException::accessDenied: return L"access denied";
    case CFileException::invalidFile: return L"invalid file";
    case CFileException::badSeek: return L"seek failed";
    case CFileException::hardIO: return L"hardware error";
    case CFileException::sharingViolation: return L"sharing violation";
    case CFileException::lockViolation: return L"lock violation";
    case CFileException::diskFull: return L"disk full";
    case CFileException::endOfFile: return L"end of file";
    case CFileException::none: return L"no error";
    default: return L"file error";
    }
}

}  // namespace

// The base exception has no message: it writes an empty string and answers FALSE, and the help
// context is always 0.
BOOL CException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    CopyMessage(CString(), error, maxError);
    return FALSE;
}

// Several system codes share one cause, so the cause alone cannot give back the code; for example
// ERROR_WRITE_PROTECT and ERROR_FILE_EXISTS both become accessDenied. Any code not listed becomes
// genericException.
int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

// The exception is made with new and keeps its default auto-delete, so the catcher frees it with
// Delete().
void CFileException::ThrowOsError(LONG osError, LPCWSTR fileName)
{
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

BOOL CFileException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    // An error code of -1 means no system code, so the text comes from the cause instead. For
    // example, a short write gives diskFull with -1, and for a file named C:\a.bin the message
    // becomes "C:\a.bin: disk full".
    CString text = m_lOsError != -1 ? SystemErrorText(static_cast<DWORD>(m_lOsError)) : CString(CauseText(m_cause));
    if (!m_strFileName.IsEmpty())
        text = m_strFileName + L": " + text;
    CopyMessage(text, error, maxError);
    return TRUE;
}

void AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName)
{
    throw new CFileException(cause, osError, fileName);
}

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCWSTR fileName, UINT openFlags) : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE)
{
    // Open fills a stack exception; its fields are then thrown again as a heap exception, so
    // callers catch the same kind of pointer as from the other operations.
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Only handles that Open made are closed here; a handle passed to CFile(HANDLE) stays open.
CFile::~CFile()
{
    // Errors are not thrown from here: a destructor has no one to report them to.
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete)
        CloseHandle(m_hFile);
}

BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error)
{
    // A handle this object owns is closed first, and the state is reset before anything else, so a
    // failed Open leaves the object closed rather than holding the old file.
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete)
        Abort();
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;

    DWORD access = 0;
    // The access mode is the low two bits; the value 3 matches no case and is rejected below with
    // ERROR_INVALID_PARAMETER.
    switch (openFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD share = 0;   // shareCompat and shareExclusive: no sharing, as in MFC
    // The share mode is bits 0x70. For example, modeCreate | modeWrite | shareDenyNone (0x1041)
    // gives GENERIC_WRITE with FILE_SHARE_READ | FILE_SHARE_WRITE.
    switch (openFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    }
    DWORD creation = OPEN_EXISTING;
    // modeCreate alone truncates an existing file (CREATE_ALWAYS); with modeNoTruncate the
    // existing file is kept or a new one is made (OPEN_ALWAYS); without modeCreate the file must
    // already exist.
    if (openFlags & modeCreate)
        creation = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (openFlags & osNoBuffer) attributes |= FILE_FLAG_NO_BUFFERING;
    if (openFlags & osWriteThrough) attributes |= FILE_FLAG_WRITE_THROUGH;
    if (openFlags & osRandomAccess) attributes |= FILE_FLAG_RANDOM_ACCESS;
    if (openFlags & osSequentialScan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    // MFC's handles are inherited by child processes unless modeNoInherit says otherwise.
    SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, (openFlags & modeNoInherit) ? FALSE : TRUE};

    LONG failure = NO_ERROR;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Bad arguments are reported as a system error code, so they take the same path, and get the
    // same cause mapping, as a failing CreateFileW.
    if ((openFlags & 3) == 3 || !fileName) {
        failure = ERROR_INVALID_PARAMETER;
    } else {
        file = CreateFileW(fileName, access, share, &security, creation, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            failure = static_cast<LONG>(GetLastError());
    }
    if (failure != NO_ERROR) {
        if (error) {
            error->m_cause = CFileException::OsErrorToException(failure);
            error->m_lOsError = failure;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }

    wchar_t fullPath[MAX_PATH];
    // GetFullPathNameW returns the needed size when the buffer is too small, so a length of
    // MAX_PATH or more means the full path did not fit, and the name is kept as given.
    DWORD length = GetFullPathNameW(fileName, MAX_PATH, fullPath, nullptr);
    m_strFileName = (length > 0 && length < MAX_PATH) ? fullPath : fileName;
    m_hFile = file;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    // A zero count returns without a system call. Otherwise the result is the number of bytes
    // actually read, which is less than count near the end of the file and 0 at its end.
    if (count == 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return read;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A write that succeeds but stores fewer bytes than asked is reported as diskFull with no
    // system code, so its message comes from the cause text.
    if (written != count)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // The SeekPosition values equal FILE_BEGIN, FILE_CURRENT and FILE_END, so from is passed
    // through unchanged. The result is the new position counted from the start of the file.
    if (!SetFilePointerEx(m_hFile, distance, &position, from))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    // Moving zero bytes from the current position reports where the pointer is without moving it.
    if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG newLength)
{
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved to the
    // new length first.
    Seek(static_cast<LONGLONG>(newLength), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Flush()
{
    // With no open file this does nothing instead of throwing.
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    if (!FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close()
{
    BOOL closed = TRUE;
    LONG failure = NO_ERROR;
    if (m_hFile != INVALID_HANDLE_VALUE) {
        closed = CloseHandle(m_hFile);
        if (!closed)
            failure = static_cast<LONG>(GetLastError());
    }
    // The name is copied before the state is cleared, so the object is closed even when
    // CloseHandle fails, and the exception can still name the file.
    CString fileName = m_strFileName;
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (!closed)
        CFileException::ThrowOsError(failure, fileName);
}

// Closes any handle held, ignores a failure, and returns the object to the closed state.
void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    // PathFindFileNameW gives the part after the last path separator of the stored full path.
    return PathFindFileNameW(m_strFileName);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    // Only the last extension is dropped: "report.tar.gz" gives "report.tar", and a name with no
    // dot is returned whole.
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

BOOL CFile::GetStatus(LPCWSTR fileName, CFileStatus& status)
{
    // The status is zeroed first, so every failure below leaves zero fields and an empty name.
    ZeroMemory(&status, sizeof(status));
    if (!fileName || !*fileName)
        return FALSE;
    DWORD length = GetFullPathNameW(fileName, MAX_PATH, status.m_szFullName, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        status.m_szFullName[0] = 0;
        return FALSE;
    }
    // The file's own record rather than its folder entry, whose size can lag behind a
    // file that another handle is still writing.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(fileName, GetFileExInfoStandard, &data))
        return FALSE;
    // FILE_ATTRIBUTE_NORMAL (0x80) is cleared so that a plain file reads as CFile::normal (0), and
    // only the low eight attribute bits fit in m_attribute.
    status.m_attribute = static_cast<BYTE>(data.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    // The two 32-bit halves are joined; for example, high 1 and low 0 give 4294967296 bytes.
    status.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.m_ctime = data.ftCreationTime;
    status.m_atime = data.ftLastAccessTime;
    status.m_mtime = data.ftLastWriteTime;
    return TRUE;
}

void CFile::Rename(LPCWSTR oldName, LPCWSTR newName)
{
    // A failure is reported with the old name, since that is the file the call acted on.
    if (!MoveFileW(oldName, newName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}

void CFile::Remove(LPCWSTR fileName)
{
    if (!DeleteFileW(fileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}
