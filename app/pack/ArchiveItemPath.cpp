/*
 * Turns an archive item's stored path into a place on disk below the extraction folder, and
 * creates the folders an extraction needs. ResolveArchiveItemPath first rejects suspect paths by
 * their text. It then compares the full forms of both paths as Windows resolves them.
 * CreateFolderPath makes each folder prefix in turn.
 */
#include "app/pack/ArchiveItemPath.h"
#include <windows.h>

namespace {

bool IsFolder(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString FullPathName(const CString& path)
{
    // The first call, with no buffer, returns the size needed including the terminator; zero means
    // the path cannot be resolved.
    const DWORD needed = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    if (!needed)
        return CString();
    CString full;
    const DWORD length = ::GetFullPathNameW(path, needed, full.GetBuffer(static_cast<int>(needed)), nullptr);
    // A zero length (failure) or one not below needed (the path grew between the calls) leaves the
    // string empty.
    full.ReleaseBuffer(length < needed ? static_cast<int>(length) : 0);
    return full;
}

}  // namespace

bool CreateFolderPath(const CString& path)
{
    CString folders = path;
    if (folders.IsEmpty())
        return false;
    if (folders[folders.GetLength() - 1] != L'\\')
        folders += L'\\';
    // Each backslash ends a prefix: "C:\x\y" becomes "C:\x\y\", and the loop tries "C:", "C:\x",
    // then "C:\x\y"; the results are ignored and only the final check counts.
    for (int separator = folders.Find(L'\\'); separator >= 0; separator = folders.Find(L'\\', separator + 1)) {
        // Drive roots, the server part of a share and folders already there all fail here.
        if (separator > 0)
            ::CreateDirectoryW(folders.Left(separator), nullptr);
    }
    return IsFolder(folders.Left(folders.GetLength() - 1));
}

bool ResolveArchiveItemPath(const CString& outputFolder, const CString& itemPath, CString& fullPath)
{
    CString relative = itemPath;
    relative.Replace(L'/', L'\\');
    if (relative.IsEmpty() || relative[0] == L'\\' || relative.Find(L':') >= 0)
        return false;
    int start = 0;
    // Running to the length itself checks the last component too; "a\..\b" is refused at its
    // second component.
    while (start <= relative.GetLength()) {
        int end = relative.Find(L'\\', start);
        if (end < 0)
            end = relative.GetLength();
        if (relative.Mid(start, end - start) == L"..")
            return false;
        start = end + 1;
    }

    CString base = FullPathName(outputFolder);
    if (base.IsEmpty())
        return false;
    if (base[base.GetLength() - 1] != L'\\')
        base += L'\\';
    const CString full = FullPathName(base + relative);
    // Example: base "C:\out\" with item "." resolves to "C:\out", shorter than the base, so it is
    // refused; the prefix compare ignores case.
    if (full.GetLength() <= base.GetLength() || _wcsnicmp(full, base, base.GetLength()) != 0)
        return false;
    fullPath = full;
    return true;
}
