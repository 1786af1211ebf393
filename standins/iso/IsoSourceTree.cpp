/*
 * Reads a folder on disk into a tree of SourceNode values and finds the newest time in it.
 * ReadSourceTree checks the root and hands it to ReadChildren, which lists one folder, closes the
 * search, then checks each child's size, gives it its Joliet identifier and descends into
 * subfolders. Each folder's children are then sorted in Joliet order before
 * AssignPrimaryIdentifiers runs, so the primary order indexes point into the sorted vector.
 * NewestTime walks the finished tree.
 */
#include "standins/iso/IsoSourceTree.h"
#include "standins/iso/IsoNames.h"

namespace iso {
namespace {
SYSTEMTIME UtcTime(const FILETIME& time)
{
    SYSTEMTIME utc = {};
    // ISO 9660 dates keep the year as an offset from 1900 in one byte, so only 1900 to 2155 fit;
    // anything else, or a failed conversion, becomes 1 January 1980.
    if (!::FileTimeToSystemTime(&time, &utc) || utc.wYear < 1900 || utc.wYear > 2155)
        utc = SYSTEMTIME{1980, 1, 2, 1, 0, 0, 0, 0};
    return utc;
}

// Depth counts folders below the root; error names the first entry that fails, and the walk stops
// there.
bool ReadChildren(SourceNode& folder, bool includeHidden, int depth, std::wstring& error)
{
    // Far deeper than any boot tree; a loop of links would otherwise never end.
    if (depth > 64) {
        error = L"folders nested too deeply: " + folder.path;
        return false;
    }
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder.path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = L"cannot read the folder " + folder.path;
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !includeHidden)
            continue;
        SourceNode child;
        child.name = name;
        child.path = folder.path + L"\\" + name;
        child.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Folders get size 0; a file's two 32-bit halves are joined, e.g. high 1, low 0 gives
        // 4294967296.
        child.size = child.isFolder ? 0 : (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        child.time = UtcTime(found.ftLastWriteTime);
        folder.children.push_back(child);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);

    // Runs after FindClose, so only one search handle is open at any depth of the recursion.
    for (SourceNode& child : folder.children) {
        // kLargestFile is 0xFFFFFFFF: a file of exactly 4 GiB (0x100000000 bytes) is refused.
        if (child.size > kLargestFile) {
            error = L"larger than 4 GiB - 1 byte, which an ISO 9660 file cannot be: " + child.path;
            return false;
        }
        if (!AssignJolietIdentifier(child, error))
            return false;
        if (child.isFolder && !ReadChildren(child, includeHidden, depth + 1, error))
            return false;
    }
    // Sorting needs the Joliet identifiers given above, and must come before the primary order,
    // which holds indexes into this vector.
    SortInJolietOrder(folder.children);
    AssignPrimaryIdentifiers(folder);
    return true;
}

// Compares FILETIME values as 64-bit counts of 100-nanosecond ticks; newest only grows.
void CollectNewest(const SourceNode& node, ULONGLONG& newest)
{
    FILETIME time = {};
    ::SystemTimeToFileTime(&node.time, &time);
    const ULONGLONG value = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    if (value > newest)
        newest = value;
    for (const SourceNode& child : node.children)
        CollectNewest(child, newest);
}
}  // namespace

bool ReadSourceTree(const std::wstring& folder, bool includeHidden, SourceNode& root, std::wstring& error)
{
    std::wstring path = folder;
    // Trailing separators go, but at least three characters stay, so "D:\iso\\" becomes "D:\iso"
    // while "C:\" is kept whole.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = L"the source folder does not exist: " + folder;
        return false;
    }
    // Resets root so children from an earlier read do not remain.
    root = SourceNode();
    root.path = path;
    root.isFolder = true;
    root.time = UtcTime(data.ftLastWriteTime);
    return ReadChildren(root, includeHidden, 0, error);
}

SYSTEMTIME NewestTime(const SourceNode& root)
{
    // Starts at 0, below any real FILETIME, so the root's own time is always taken.
    ULONGLONG newest = 0;
    CollectNewest(root, newest);
    FILETIME time = {DWORD(newest), DWORD(newest >> 32)};
    SYSTEMTIME utc = {};
    ::FileTimeToSystemTime(&time, &utc);
    return utc;
}

}  // namespace iso
