#include "usbmaker/EfiPartitionOfAMaking.h"
#include <shlwapi.h>
#include "app/VarnixApp.h"
#include "disk/Storage.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickWriter.h"
#include "workflow/Md5KeyFile.h"

namespace {
CString KeyFileOn(const CString& letter)
{
    return letter + L"\\boot\\" + theApp.m_strOemPrefix + L"pe.key";
}

// Nothing on the volume but the folder Windows keeps on every volume it mounts: what a format
// leaves, and nothing a user could lose by another.
bool HoldsNoFiles(const CString& letter)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW(letter + L"\\*", &found);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        const CString name = found.cFileName;
        if (name != L"." && name != L".." && name.CompareNoCase(L"System Volume Information") != 0)
            empty = false;
    } while (empty && ::FindNextFileW(find, &found));
    ::FindClose(find);
    return empty;
}
}  // namespace

bool IsEfiVolume(const CString& letter)
{
    wchar_t label[MAX_PATH + 1] = {};
    return Storage().GetVolumeInformation(letter + L"\\", label, MAX_PATH + 1, nullptr, 0) &&
           CString(label).CompareNoCase(L"EFI") == 0;
}

bool IsEfiPartitionOfAMaking(const CString& letter, bool hasUdArea)
{
    // An empty one is what an upgrade leaves when it was closed while the partition was formatted.
    return hasUdArea ||
           (::PathFileExistsW(letter + L"\\" + kStickMarkerFileName) && ::PathFileExistsW(KeyFileOn(letter))) ||
           HoldsNoFiles(letter);
}

bool MarkEfiPartitionOfAMaking(StickWriter& efi)
{
    const CString keyFile = L"\\boot\\" + theApp.m_strOemPrefix + L"pe.key";
    return efi.WriteFile(keyFile,
                         [](const CString& target) {
                             WriteFileMd5ToKeyFile(theApp.m_arrPeRecords[0], target);
                             return ::PathFileExistsW(target);
                         }) &&
           efi.WriteMarker();
}
