#include "usbmaker/EfiPartitionOfAMaking.h"
#include <shlwapi.h>
#include "app/VarnixApp.h"
#include "app/crypto/Md5Hash.h"
#include "disk/Storage.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickWriter.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

namespace {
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
    // The marker is the first file written after the format, so a partition that an upgrade
    // left at any later point carries it; an empty one is what a stop between the format and
    // the marker leaves.
    return hasUdArea || ::PathFileExistsW(letter + L"\\" + kStickMarkerFileName) || HoldsNoFiles(letter);
}

CString PeKeyDigest()
{
    return GetFileMd5Hex(GetLocalFilePath(theApp.m_arrPeRecords[0]));
}

bool MarkEfiPartitionOfAMaking(StickWriter& efi, const CString& peKeyDigest)
{
    if (!efi.WriteMarker())
        return false;
    const CString keyFile = L"\\boot\\" + theApp.m_strOemPrefix + L"pe.key";
    return !peKeyDigest.IsEmpty() && efi.WriteFile(keyFile, [&peKeyDigest](const CString& target) {
        WriteDigestToKeyFile(theApp.m_arrPeRecords[0], peKeyDigest, target);
        return ::PathFileExistsW(target);
    });
}
