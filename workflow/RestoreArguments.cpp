#include "workflow/RestoreArguments.h"
#include <cstdlib>
#include <cwchar>
#include "app/config/CatalogRecords.h"

CString RestoreIndexText(LPCWSTR argument)
{
    // The installer reads the index as a number: "10" and "20" are images of a multi-image WIM,
    // never a reason to fall back to the first one.
    const int index = ParseImageIndex(argument);
    CString text;
    text.Format(L"%d", index ? index : 1);
    return text;
}

CString PathDrivePart(LPCWSTR path)
{
    wchar_t drive[_MAX_DRIVE] = {};
    if (path && ::wcslen(path) < MAX_PATH)
        ::_wsplitpath(path, drive, nullptr, nullptr, nullptr);
    return drive;
}

CString ResolveRestoreImagePath(LPCWSTR argument, const CString& programDir)
{
    if (!argument)
        return CString();
    if (!PathDrivePart(argument).IsEmpty())
        return argument;
    // A program at a drive's root has "D:\" as its folder.
    const bool endsWithSeparator = !programDir.IsEmpty() && programDir[programDir.GetLength() - 1] == L'\\';
    return programDir + (endsWithSeparator ? L"" : L"\\") + argument;
}

bool ImageNeedsCopy(const CString& imageDrive, const CArray<total_partition_info, total_partition_info&>& partitions)
{
    for (int i = 0; i < partitions.GetSize(); ++i) {
        if (partitions[i].driveLetter == imageDrive)
            return partitions[i].busType == 7;
    }
    return true;
}

bool ImageOnSystemDrive(const CString& imagePath, const CString& systemDrive)
{
    return !systemDrive.IsEmpty() && PathDrivePart(imagePath).CompareNoCase(systemDrive) == 0;
}

CString FormatCopyProgressText(const CString& name, LONGLONG transferred, LONGLONG total)
{
    int percent = 0;
    if (total > 0)
        percent = static_cast<int>(static_cast<float>(transferred) / static_cast<float>(total) * 100.0f);
    CString text;
    text.Format(L"正在复制%s,已完成%d%%...", name.GetString(), percent);
    return text;
}
