/*
 * Maps Windows errors to task failures and wraps the partial file's handle: opened keeping its
 * contents, written at explicit offsets so the file pointer never matters to writes, and once
 * whole moved to the wanted name. CheckRoomFor fails only on a clear answer.
 */
#include "engine/TaskFile.h"

namespace {
EngineFailure FailureForError(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return EngineFailureDiskFull;
    // A missing folder is reported as a bad task, not as a disk problem.
    case ERROR_PATH_NOT_FOUND:
        return EngineFailureBadTask;
    default:
        return EngineFailureFileAccess;
    }
}
}  // namespace

std::wstring PartialDataPath(const std::wstring& finalPath)
{
    return finalPath + L".vxdl";
}

std::wstring ResumeRecordPath(const std::wstring& finalPath)
{
    return finalPath + L".vxdl.cfg";
}

EngineFailure TaskFile::Open(const std::wstring& path)
{
    // Opening again closes the handle already held first.
    Close();
    // Others may read the partial data; nobody else may write it while we do.
    m_file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file == INVALID_HANDLE_VALUE ? FailureForError(::GetLastError()) : EngineFailureNone;
}

void TaskFile::Close()
{
    if (m_file != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

int64_t TaskFile::Size() const
{
    LARGE_INTEGER size = {};
    // A failed query reads as size 0.
    return ::GetFileSizeEx(m_file, &size) ? size.QuadPart : 0;
}

bool TaskFile::Truncate()
{
    // Cutting a file to nothing makes some file systems (ext4 under Wine) push all later
    // writes to the disk on close; an empty file needs no cut.
    if (Size() == 0)
        return true;
    LARGE_INTEGER zero = {};
    return ::SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(m_file);
}

EngineFailure TaskFile::WriteAt(int64_t offset, const char* data, size_t length)
{
    while (length > 0) {
        OVERLAPPED at = {};
        // The 64-bit offset is split into the two halves OVERLAPPED takes: offset 0x100000010
        // gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        // WriteFile may write fewer bytes than asked, so the loop advances by what was written and
        // goes on.
        if (!::WriteFile(m_file, data, static_cast<DWORD>(length), &written, &at))
            return FailureForError(::GetLastError());
        // A write that succeeds with nothing written would loop forever, so it is taken as a full
        // disk.
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);   // the caller reports the system's error with it
            return EngineFailureDiskFull;
        }
        data += written;
        length -= written;
        offset += written;
    }
    return EngineFailureNone;
}

EngineFailure CheckRoomFor(const std::wstring& folder, int64_t total, int64_t needed)
{
    ULARGE_INTEGER available = {};
    // A needed size of zero or less skips this check, as does a failed query of free space.
    if (needed > 0 && ::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) &&
        available.QuadPart < static_cast<ULONGLONG>(needed))
        return EngineFailureDiskFull;

    // FAT and FAT32 hold no file larger than 0xFFFFFFFF bytes, so a bigger total is reported as a
    // full disk there.
    if (total > 0xFFFFFFFFLL) {
        wchar_t volume[MAX_PATH] = {};
        wchar_t fileSystem[MAX_PATH] = {};
        if (::GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) &&
            ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH) &&
            (lstrcmpiW(fileSystem, L"FAT32") == 0 || lstrcmpiW(fileSystem, L"FAT") == 0))
            return EngineFailureDiskFull;
    }
    return EngineFailureNone;
}

EngineFailure PublishFinishedFile(const std::wstring& partialPath, const std::wstring& finalPath)
{
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying, then deleting the partial
    // file.
    if (::MoveFileExW(partialPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return EngineFailureNone;
    return FailureForError(::GetLastError());
}
