#pragma once
// The partial file of a task: written at any offset while the download runs, under a name of
// its own, and renamed to the wanted name only once it is whole.
#include <windows.h>
#include <cstdint>
#include <string>
#include "engine/EngineApi.h"

// "<folder>\<name>" + the suffixes of the partial data and of its resume record.
std::wstring PartialDataPath(const std::wstring& finalPath);
std::wstring ResumeRecordPath(const std::wstring& finalPath);

class TaskFile {
public:
    TaskFile() = default;
    ~TaskFile() { Close(); }
    TaskFile(const TaskFile&) = delete;
    TaskFile& operator=(const TaskFile&) = delete;

    // Opens (or creates) the partial file, keeping what it holds. On failure returns the task
    // failure it means.
    EngineFailure Open(const std::wstring& path);
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    void Close();

    int64_t Size() const;
    bool Truncate();
    // Writes all of the bytes at the offset; on failure returns the failure it means.
    EngineFailure WriteAt(int64_t offset, const char* data, size_t length);

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// Failure code 1 when the folder's volume can't take `needed` more bytes, or can't hold a
// file of `total` bytes at all (FAT); otherwise EngineFailureNone. Unknown answers pass.
EngineFailure CheckRoomFor(const std::wstring& folder, int64_t total, int64_t needed);

// Moves the whole file to its wanted name, replacing an older file of that name.
EngineFailure PublishFinishedFile(const std::wstring& partialPath, const std::wstring& finalPath);
