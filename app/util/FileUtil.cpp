// Files and folder trees through the wide Win32 calls; no state of its own.
#include "app/util/FileUtil.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <vector>
#include "app/util/PathUtil.h"
#include "classlib/CFile.h"

namespace {

bool IsDotEntry(const wchar_t* name)
{
    // Only "." and ".." match; names such as ".git" or "..x" stay as real entries.
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

CString WithTrailingBackslash(LPCWSTR folder)
{
    CString path(folder);
    // "C:\a" becomes "C:\a\" so appending "*.*" or a name gives a path inside it. An empty text
    // becomes "\".
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L"\\";
    return path;
}

CString WithoutTrailingBackslashes(LPCWSTR folder)
{
    CString path(folder);
    // Every trailing backslash goes, so "D:\out\\" gives "D:\out" and "D:\" gives "D:". The caller
    // then adds exactly one.
    while (path.GetLength() > 0 && path[path.GetLength() - 1] == L'\\')
        path = path.Left(path.GetLength() - 1);
    return path;
}

// The checks that copy and move share, in their order; on kTransferDone finalTarget is the
// path that the platform call gets.
int PrepareTransfer(LPCWSTR source, LPCWSTR target, bool overwriteAllowed, CString& finalTarget)
{
    // The checks run in this order and the first failing one decides, so a missing source is
    // reported even when the target is also bad.
    if (!source || !::PathFileExistsW(source))
        return kTransferSourceMissing;
    if (::PathIsDirectoryW(source))
        return kTransferSourceIsFolder;
    if (!target)
        return kTransferNoTargetFolder;
    // Read once and used twice. An existing folder counts too, so without overwrite it gives
    // kTransferTargetExists before the file-inside-folder case below.
    const bool targetExists = ::PathFileExistsW(target) != FALSE;
    if (targetExists && !overwriteAllowed)
        return kTransferTargetExists;

    const CString parent = GetParentDirectory(target);
    // The result of SHCreateDirectoryExW is not trusted. Only the second existence check decides,
    // so a folder made by someone else in between also counts.
    if (!::PathFileExistsW(parent)) {
        ::SHCreateDirectoryExW(nullptr, parent, nullptr);
        if (!::PathFileExistsW(parent))
            return kTransferNoTargetFolder;
    }

    finalTarget = target;
    // Into the folder, never beside it: a folder named without its trailing backslash would
    // otherwise send the file to the folder's parent.
    if (targetExists && ::PathIsDirectoryW(target))
        finalTarget = WithoutTrailingBackslashes(target) + L"\\" + GetFileNamePart(source);
    return kTransferDone;
}

// How many continuation bytes a lead byte announces (the lenient table of the old UTF-8
// definition, five- and six-byte forms included).
int Utf8ContinuationCount(BYTE lead)
{
    // Called only with bytes of 0xC0 and above: 0xC3 gives 1, 0xE4 gives 2 and 0xF0 gives 3.
    if (lead == 0xFC || lead == 0xFD)
        return 5;
    if (lead >= 0xF8)
        return 4;
    if (lead >= 0xF0)
        return 3;
    if (lead >= 0xE0)
        return 2;
    return 1;
}

// Walks UTF-8 text piece by piece, so a file is judged whole without being held whole.
class Utf8Walk {
public:
    void Feed(const BYTE* bytes, size_t length)
    {
        // State carries across calls, so a sequence cut between two pieces is finished by the next
        // Feed. Once broken, the remaining bytes are skipped.
        for (size_t i = 0; i < length && !m_broken; ++i) {
            const BYTE byte = bytes[i];
            if (m_pending > 0) {
                // An open sequence that gets an ASCII byte or a new lead byte instead of a
                // continuation byte breaks the walk.
                if ((byte & 0xC0) != 0x80)
                    m_broken = true;
                --m_pending;
                continue;
            }
            if (byte < 0x80)
                continue;
            m_sawNonAscii = true;
            // A byte of 0x80 to 0xBF with no sequence open is a stray continuation byte.
            if (byte < 0xC0)
                m_broken = true;
            else
                m_pending = Utf8ContinuationCount(byte);
        }
    }
    // A sequence still open at the end fails, and so does pure ASCII, so such text is reported as
    // ANSI.
    bool IsUtf8() const { return !m_broken && m_pending == 0 && m_sawNonAscii; }

private:
    int m_pending = 0;
    bool m_sawNonAscii = false;
    bool m_broken = false;
};

const UINT kEncodingPiece = 64 * 1024;

}  // namespace

int CopyFileToPath(LPCWSTR source, LPCWSTR target, BOOL failIfExists)
{
    CString finalTarget;
    // failIfExists TRUE disallows overwriting, so an existing target stops in PrepareTransfer
    // before CopyFileW is tried.
    const int prepared = PrepareTransfer(source, target, !failIfExists, finalTarget);
    if (prepared != kTransferDone)
        return prepared;
    return ::CopyFileW(source, finalTarget, failIfExists) ? kTransferDone : kTransferFailed;
}

int MoveFileToPath(LPCWSTR source, LPCWSTR target, DWORD moveFlags)
{
    CString finalTarget;
    // Any nonzero flag lets an existing target through the check, and MoveFileExW then applies the
    // flags themselves.
    const int prepared = PrepareTransfer(source, target, moveFlags != 0, finalTarget);
    if (prepared != kTransferDone)
        return prepared;
    return ::MoveFileExW(source, finalTarget, moveFlags) ? kTransferDone : kTransferFailed;
}

BOOL DeleteDirectoryTree(LPCWSTR folder)
{
    if (!folder || !::PathFileExistsW(folder) || !::PathIsDirectoryW(folder))
        return FALSE;

    const CString base = WithTrailingBackslash(folder);
    WIN32_FIND_DATAW entry = {};
    // "*.*" matches every name, with or without a dot.
    const HANDLE find = ::FindFirstFileW(base + L"*.*", &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(entry.cFileName))
                continue;
            const CString path = base + entry.cFileName;
            ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            BOOL deleted = FALSE;
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                deleted = ::DeleteFileW(path);
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                deleted = ::RemoveDirectoryW(path);  // a junction or link: never what it points at
            else
                deleted = DeleteDirectoryTree(path);
            // The find handle is closed before the early return. Entries already deleted stay
            // deleted.
            if (!deleted) {
                ::FindClose(find);
                return FALSE;
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    // The folder itself goes only after its entries. This also runs when the folder could not be
    // listed at all.
    return ::RemoveDirectoryW(folder);
}

BOOL DeleteFileForce(LPCWSTR path)
{
    if (!path || ::PathIsDirectoryW(path))
        return FALSE;
    // A path that does not exist counts as deleted.
    if (!::PathFileExistsW(path))
        return TRUE;
    ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path);
}

void FindFilesRecursive(LPCWSTR folder, CFilePathInfoArray& files, const std::atomic<bool>* stop)
{
    // stop is checked before each folder is listed and between entries, so a set flag unwinds the
    // whole recursion after the current entry.
    if (!folder || (stop && *stop))
        return;
    const CString base = WithTrailingBackslash(folder);
    WIN32_FIND_DATAW entry = {};
    const HANDLE find = ::FindFirstFileW(base + L"*.*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        const CString path = base + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or link, never what it points at (a link back up never ends). Wine
            // lists a Unix link to a folder with this attribute too.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                FindFilesRecursive(path, files, stop);
        } else {
            _File_PATH_INFO info;
            info.strFilePath = path;
            // The cast comes before the shift so the high part is not lost: high 1 with low 0
            // gives 4294967296 bytes.
            info.nFileSize = (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            files.Add(info);
        }
    } while (!(stop && *stop) && ::FindNextFileW(find, &entry));
    ::FindClose(find);
}

ULONGLONG GetFileSize64(LPCWSTR path)
{
    CFileStatus status;
    // A null path, an unreadable status and an empty file all give 0.
    if (!path || !CFile::GetStatus(path, status))
        return 0;
    return status.m_size;
}

CString GetFileVersionText(LPCWSTR path)
{
    if (!path || !::PathFileExistsW(path) || ::PathIsDirectoryW(path))
        return CString();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    // Size 0 means there is no version resource or it cannot be read.
    if (size == 0)
        return CString();
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path, 0, size, block.data()))
        return CString();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    // The "\" block is the fixed version record. A block shorter than VS_FIXEDFILEINFO is refused
    // before any field is read.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) || !fixed ||
        fixedLength < sizeof(VS_FIXEDFILEINFO))
        return CString();
    CString text;
    text.Format(L"%d.%d.%d.%d", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    return text;
}

int DetectTextEncoding(LPCWSTR path)
{
    CFile file;
    // shareDenyNone lets a file that another program holds open still be read.
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return kEncodingUnreadable;
    // The whole text decides: a UTF-8 file may hold nothing but ASCII for a long way.
    std::vector<BYTE> piece(kEncodingPiece);
    Utf8Walk walk;
    bool first = true;
    try {
        for (;;) {
            // Reads 64 KiB pieces until Read returns 0. A read error arrives as an exception,
            // caught below.
            const UINT length = file.Read(piece.data(), kEncodingPiece);
            if (length == 0)
                break;
            if (first) {
                first = false;
                // The mark is looked for only at the very start of the first piece. A file
                // starting EF BB BF 41 passes both UTF-16 checks and gives kEncodingUtf8Bom.
                if (length >= 2 && piece[0] == 0xFF && piece[1] == 0xFE)
                    return kEncodingUtf16Le;
                if (length >= 2 && piece[0] == 0xFE && piece[1] == 0xFF)
                    return kEncodingUtf16Be;
                if (length >= 3 && piece[0] == 0xEF && piece[1] == 0xBB && piece[2] == 0xBF)
                    return kEncodingUtf8Bom;
            }
            walk.Feed(piece.data(), length);
        }
    } catch (CException* error) {
        // The exception arrives as a pointer and is released with its Delete before the result is
        // given.
        error->Delete();
        return kEncodingUnreadable;
    }
    // An empty file, or one of only ASCII bytes, gives kEncodingAnsi.
    return walk.IsUtf8() ? kEncodingUtf8 : kEncodingAnsi;
}

BOOL IsUtf8Text(const void* bytes, int length)
{
    // Null or a nonpositive length returns at once, so the cast below sees only positive values.
    if (!bytes || length <= 0)
        return FALSE;
    Utf8Walk walk;
    walk.Feed(static_cast<const BYTE*>(bytes), static_cast<size_t>(length));
    return walk.IsUtf8();
}
