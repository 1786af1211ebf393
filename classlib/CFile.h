#pragma once
// CFile: a Win32 file handle with MFC's open flags and MFC's error reporting: Open answers
// FALSE (and fills an optional CFileException), the other operations throw a CFileException*
// made with new, which the catcher releases with Delete().
#include <windows.h>

#include "classlib/CString.h"

class CException {
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    virtual ~CException() {}
    // Frees an exception that was thrown with new (a stack copy is left alone).
    void Delete()
    {
        if (m_bAutoDelete)
            delete this;
    }
    virtual BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const;

protected:
    BOOL m_bAutoDelete;
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCWSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowOsError(LONG osError, LPCWSTR fileName = nullptr);
    // The system's text for the error (or a short one for the cause), then the file name.
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCWSTR fileName = nullptr);

// MFC's exception macros over C++ exceptions: CATCH frees the exception when its block ends
// (THROW_LAST hands it on instead), so a handler written with them never calls Delete().
class CExceptionReleaser {
public:
    explicit CExceptionReleaser(CException* exception) : m_exception(exception) {}
    ~CExceptionReleaser()
    {
        if (m_exception)
            m_exception->Delete();
    }
    void Keep() { m_exception = nullptr; }
    CExceptionReleaser(const CExceptionReleaser&) = delete;
    CExceptionReleaser& operator=(const CExceptionReleaser&) = delete;

private:
    CException* m_exception;
};
#define TRY try
#define CATCH(exceptionClass, e) catch (exceptionClass * e) { CExceptionReleaser classlibReleaser(e);
#define AND_CATCH(exceptionClass, e) } catch (exceptionClass * e) { CExceptionReleaser classlibReleaser(e);
#define END_CATCH }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(CException, e)
#define END_CATCH_ALL }
#define THROW(e) throw e
#define THROW_LAST() do { classlibReleaser.Keep(); throw; } while (0)

// What CFile::GetStatus reports. The times are FILETIMEs (UTC), where MFC has CTime.
struct CFileStatus {
    FILETIME m_ctime;     // creation
    FILETIME m_mtime;     // last write
    FILETIME m_atime;     // last access
    ULONGLONG m_size;
    BYTE m_attribute;     // CFile::Attribute bits
    BYTE m_padding;
    WCHAR m_szFullName[MAX_PATH];
};

class CFile {
public:
    enum OpenFlags {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        typeUnicode = 0x00400,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute {
        normal = 0x00,
        readOnly = FILE_ATTRIBUTE_READONLY,
        hidden = FILE_ATTRIBUTE_HIDDEN,
        system = FILE_ATTRIBUTE_SYSTEM,
        volume = 0x08,
        directory = FILE_ATTRIBUTE_DIRECTORY,
        archive = FILE_ATTRIBUTE_ARCHIVE,
    };
    enum SeekPosition { begin = FILE_BEGIN, current = FILE_CURRENT, end = FILE_END };

    static const HANDLE hFileNull;

    CFile();
    explicit CFile(HANDLE file);   // not closed by the destructor, as in MFC
    CFile(LPCWSTR fileName, UINT openFlags);   // throws CFileException* when it cannot open
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);   // leaves the position at the new end
    virtual void Flush();
    virtual void Close();
    virtual void Abort();   // Close without errors

    operator HANDLE() const { return m_hFile; }
    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;
    CString GetFileTitle() const;

    static BOOL GetStatus(LPCWSTR fileName, CFileStatus& status);
    static void Rename(LPCWSTR oldName, LPCWSTR newName);   // throws CFileException*
    static void Remove(LPCWSTR fileName);                   // throws CFileException*

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};
