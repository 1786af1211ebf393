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
// Files that Windows itself writes into "System Volume Information" of a FAT32 volume it mounts:
// the search indexer's volume id and the storage service's settings. Anything else there may be
// a user's, or a program's that the user keeps.
bool IsWindowsVolumeFile(const WIN32_FIND_DATAW& found)
{
    const CString name = found.cFileName;
    return !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (name.CompareNoCase(L"IndexerVolumeGuid") == 0 || name.CompareNoCase(L"WPSettings.dat") == 0);
}

// Every entry of the folder passes keep (its "." and ".." aside); false when the folder cannot
// be read.
template <typename Keep>
bool HoldsOnly(const CString& folder, Keep keep)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW(folder + L"\\*", &found);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool only = true;
    do {
        const CString name = found.cFileName;
        if (name != L"." && name != L".." && !keep(found))
            only = false;
    } while (only && ::FindNextFileW(find, &found));
    ::FindClose(find);
    return only;
}

// Nothing on the volume but what Windows keeps on every volume it mounts: what a format leaves,
// and nothing a user could lose by another.
bool HoldsNoFiles(const CString& letter)
{
    return HoldsOnly(letter, [&](const WIN32_FIND_DATAW& found) {
        return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               CString(found.cFileName).CompareNoCase(L"System Volume Information") == 0 &&
               HoldsOnly(letter + L"\\" + found.cFileName, IsWindowsVolumeFile);
    });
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
