/*
 * Checks a file handed to the unattended restore, and compares two files byte by byte.
 * RefusalOfRestoreImage tests in a fixed order: existence, folder, openable, disk file, catalogue
 * name rules, PE environment name. The first test that fails supplies the returned words. size is
 * filled only once a handle has proved a disk file. SameFileContent reads both files in equal
 * pieces of 65536 bytes and stops at the first difference or short read.
 */
#include "workflow/RestoreImageFile.h"
#include <vector>
#include "app/config/CatalogFileNames.h"
#include "app/config/WindowsFileName.h"
#include "app/util/PathUtil.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"

namespace {
HANDLE OpenForReading(const CString& path)
{
    // Sharing write access lets the open succeed while another process still has the file open for
    // writing.
    return ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The PE environment whose file in the download folder has this name, or null.
const COnlinefileinfo* PeEnvironmentNamed(const CVarnixApp& app, const CString& name)
{
    // Names are compared through FileNameKey, so two spellings that map to the same key count as
    // one file.
    const CString key = FileNameKey(name);
    for (INT_PTR i = 0; i < app.m_arrPeRecords.GetSize(); ++i) {
        const COnlinefileinfo& record = app.m_arrPeRecords[i];
        // Only records with no localDir, taken here as files of the download folder, can match. A
        // record without a file name never matches, even for an empty key.
        if (record.localDir.IsEmpty() && !record.fileName.IsEmpty() && FileNameKey(record.fileName) == key)
            return &record;
    }
    return nullptr;
}
}  // namespace

// Refusals and size are reset first, so a refused path reports size 0 unless it got past the
// device test.
CString RefusalOfRestoreImage(const CVarnixApp& app, const CString& path, ULONGLONG& size)
{
    size = 0;
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return L"does not exist";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"is a folder";
    // A device answers to a file's name ("NUL", "COM1.gho") but is no file on a disk.
    const HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        CString refusal;
        refusal.Format(L"cannot be opened (%s)", SystemErrorText(::GetLastError()).GetString());
        return refusal;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    // The file-information call runs only for a disk-type handle, and the handle is closed before
    // the verdict in every case.
    const bool diskFile = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
                          !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(file);
    if (!diskFile)
        return L"is a device, not a file on a disk";
    // The two halves join into one length: high 1 and low 5 give 4294967301 bytes.
    size = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;

    const CString name = GetFileNamePart(path);
    const CString refusal = RefusalOfCatalogFileName(app, name);
    if (!refusal.IsEmpty())
        return refusal;
    // The restore boots this environment: a copy must never take its place.
    if (const COnlinefileinfo* pe = PeEnvironmentNamed(app, name))
        return L"is the file of the PE environment " + pe->section;
    return CString();
}

bool SameFileContent(const CString& first, const CString& second)
{
    const HANDLE a = OpenForReading(first);
    const HANDLE b = OpenForReading(second);
    LARGE_INTEGER sizeA = {}, sizeB = {};
    // If either open failed, or the sizes differ, same is false and the loop never runs. Both
    // files being empty leaves it true.
    bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && ::GetFileSizeEx(a, &sizeA) &&
                ::GetFileSizeEx(b, &sizeB) && sizeA.QuadPart == sizeB.QuadPart;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (LONGLONG left = sizeA.QuadPart; same && left > 0;) {
        // The last piece is the remainder: 100000 bytes read as 65536 then 34464.
        const DWORD piece = static_cast<DWORD>(left < static_cast<LONGLONG>(bufferA.size()) ? left : bufferA.size());
        DWORD readA = 0, readB = 0;
        same = ::ReadFile(a, bufferA.data(), piece, &readA, nullptr) &&
               ::ReadFile(b, bufferB.data(), piece, &readB, nullptr) && readA == piece && readB == piece &&
               memcmp(bufferA.data(), bufferB.data(), piece) == 0;
        left -= piece;
    }
    if (a != INVALID_HANDLE_VALUE)
        ::CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE)
        ::CloseHandle(b);
    return same;
}
