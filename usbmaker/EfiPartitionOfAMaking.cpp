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
}  // namespace

bool IsEfiVolume(const CString& letter)
{
    wchar_t label[MAX_PATH + 1] = {};
    return Storage().GetVolumeInformation(letter + L"\\", label, MAX_PATH + 1, nullptr, 0) &&
           CString(label).CompareNoCase(L"EFI") == 0;
}

bool IsEfiPartitionOfAMaking(const CString& letter, bool hasUdArea)
{
    return hasUdArea ||
           (::PathFileExistsW(letter + L"\\" + kStickMarkerFileName) && ::PathFileExistsW(KeyFileOn(letter)));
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
