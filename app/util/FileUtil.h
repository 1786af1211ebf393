#pragma once
// Copying, moving, deleting and listing files and folder trees, and reading what a file is.
#include <windows.h>
#include <atomic>
#include "classlib/CArray.h"
#include "classlib/CString.h"

// One file found by FindFilesRecursive.
struct _File_PATH_INFO {
    CString strFilePath;   // folder, backslash and name
    ULONGLONG nFileSize;   // low double word, then high, as the find data gives them
};
typedef CArray<_File_PATH_INFO, _File_PATH_INFO&> CFilePathInfoArray;

// Results of CopyFileToPath and MoveFileToPath.
enum FileTransferResult {
    kTransferSourceMissing = -1,
    kTransferSourceIsFolder = -2,
    kTransferTargetExists = -3,        // and overwriting was not allowed
    kTransferNoTargetFolder = -4,      // missing and could not be created
    kTransferFailed = 0,               // the platform's copy or move failed
    kTransferDone = 1,
};

// Results of DetectTextEncoding; callers treat anything above kEncodingUtf16Be as UTF-8.
enum TextEncoding {
    kEncodingUnreadable = -1,
    kEncodingAnsi = 1,
    kEncodingUtf16Le = 2,   // FF FE
    kEncodingUtf16Be = 3,   // FE FF
    kEncodingUtf8Bom = 4,   // EF BB BF
    kEncodingUtf8 = 5,      // no mark
};

// target is the full path of the copy; missing folders on the way are created (and stay,
// even when the copy then fails). A target that is an existing folder receives the file
// inside it under the source's name.
int CopyFileToPath(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
// As CopyFileToPath; moveFlags are MoveFileExW's, and 0 means an existing target is kept.
int MoveFileToPath(LPCWSTR source, LPCWSTR target, DWORD moveFlags);

// Deletes the folder and everything below it, read-only entries too. Stops at the first entry
// that cannot go (what went before stays deleted). FALSE for a missing path or a file.
BOOL DeleteDirectoryTree(LPCWSTR folder);
// FALSE for a null path or a folder; TRUE when nothing is there; otherwise clears the
// attributes (read-only, hidden, system) and deletes.
BOOL DeleteFileForce(LPCWSTR path);

// Appends every file in the folder and below it, in the order found (the array is not emptied).
// Folder links and junctions are not followed: one that leads back up would never end the walk.
// With stop, the walk ends early once it is set.
void FindFilesRecursive(LPCWSTR folder, CFilePathInfoArray& files, const std::atomic<bool>* stop = nullptr);
// 0 when the file's status cannot be read.
ULONGLONG GetFileSize64(LPCWSTR path);
// The product version as "%d.%d.%d.%d"; empty for a missing path, a folder or a file
// without version information.
CString GetFileVersionText(LPCWSTR path);

// Judges the whole file (a byte-order mark decides at once); returns a TextEncoding value.
int DetectTextEncoding(LPCWSTR path);
// TRUE when the bytes are well-formed UTF-8 with at least one byte of 0x80 or above
// (so pure ASCII and no bytes at all give FALSE).
BOOL IsUtf8Text(const void* bytes, int length);
