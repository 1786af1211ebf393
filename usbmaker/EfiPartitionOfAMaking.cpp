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

// The entries a making or an upgrade writes at the root of the EFI partition.
bool IsOwnRootEntry(const WIN32_FIND_DATAW& found)
{
    const CString name = found.cFileName;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? name.CompareNoCase(L"boot") == 0 || name.CompareNoCase(L"efi") == 0
                  : name.CompareNoCase(L"grldr") == 0 || name.CompareNoCase(kStickMarkerFileName) == 0;
}

bool IsWindowsOwnFolder(const CString& letter, const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           CString(found.cFileName).CompareNoCase(L"System Volume Information") == 0 &&
           HoldsOnly(letter + L"\\" + found.cFileName, IsWindowsVolumeFile);
}

// A type that Windows mounts as FAT: what the making's EFI partition is in the table, whatever a
// stopped format left inside it.
bool IsFatPartitionType(BYTE type)
{
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E || type == 0xEF;
}
}  // namespace

EfiPartitionLook LookAtEfiPartition(const CString& letter, BYTE partitionType, bool knownMade)
{
    EfiPartitionLook look;
    wchar_t fileSystem[MAX_PATH + 1] = {};
    if (!Storage().GetVolumeInformation(letter + L"\\", nullptr, 0, fileSystem, MAX_PATH + 1)) {
        // RAW: nothing there can be read, so nothing can be lost; but only a FAT partition can
        // be one a format of the making's stopped in.
        if (::GetLastError() == ERROR_UNRECOGNIZED_VOLUME && IsFatPartitionType(partitionType))
            look.verdict = kEfiPartitionFormat;
        return look;
    }
    bool marked = false;
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW(letter + L"\\*", &found);
    if (find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND && ::GetLastError() != ERROR_NO_MORE_FILES)
            return look;   // unreadable: whatever is there stays
    } else {
        do {
            const CString name = found.cFileName;
            if (name == L"." || name == L".." || IsWindowsOwnFolder(letter, found))
                continue;
            (IsOwnRootEntry(found) ? look.ours : look.others).push_back(name);
            marked = marked || name.CompareNoCase(kStickMarkerFileName) == 0;
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    // The marker is the first file an upgrade writes after its format; an empty partition is what
    // a stop between the two leaves, and a format loses nothing there.
    const bool made = knownMade || marked || (look.ours.empty() && look.others.empty());
    if (!made)
        look.verdict = kEfiPartitionNotOurs;
    else if (look.others.empty())
        look.verdict = kEfiPartitionFormat;
    else
        look.verdict = CString(fileSystem).CompareNoCase(L"FAT32") == 0 ? kEfiPartitionKeepOthers
                                                                          : kEfiPartitionOthersNotFat32;
    return look;
}

bool IsEfiVolume(const CString& letter)
{
    wchar_t label[MAX_PATH + 1] = {};
    return Storage().GetVolumeInformation(letter + L"\\", label, MAX_PATH + 1, nullptr, 0) &&
           CString(label).CompareNoCase(L"EFI") == 0;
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
