// Names of partition types and of installed Windows versions.
#include "disk/PartitionNames.h"
#include <vector>
#include "classlib/CFileFind.h"
#include "disk/DiskManager.h"

// Formats the GUID in its usual text order: Data1, Data2 and Data3 as numbers, then the eight
// Data4 bytes in sequence, with no braces.
CString GuidToString(const GUID& guid)
{
    CString text;
    text.Format(L"%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)guid.Data1, (unsigned)guid.Data2,
                (unsigned)guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // The format string writes Data3 with lower-case hex digits. Upper-casing the whole text makes
    // every digit upper case, which the exact comparisons in GptPartitionTypeName depend on.
    text.MakeUpper();
    return text;
}

// Compares the whole text case-sensitively with upper-case GUIDs that have no braces, so input is
// expected in GuidToString's form. A lower-case or braced GUID falls through and comes back
// unchanged.
CString GptPartitionTypeName(const CString& typeGuidText)
{
    static const struct {
        const wchar_t* guid;
        const wchar_t* name;
    } kTypes[] = {
        {L"00000000-0000-0000-0000-000000000000", L"Unused"},
        {L"024DEE41-33E7-11D3-9D69-0008C781F39F", L"MBR"},
        {L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", L"ESP"},
        {L"21686148-6449-6E6F-744E-656564454649", L"BIOS Boot"},
        {L"D3BFE2DE-3DAF-11DF-BA40-E3A556D89593", L"IFFS"},
        {L"F4019732-066E-4E12-8273-346C5641494F", L"Sony Boot"},
        {L"BFBFAFE7-A34F-448A-9A5B-6213EB736C22", L"Lenovo Boot"},
        {L"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", L"MSR"},
        {L"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", L"Basic"},
        {L"142F5F5D-B9E5-4433-87C0-68B6B72699C7", L"Hidden_Basic"},
        {L"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", L"LDM metadata"},
        {L"AF9B60A0-1431-4F62-BC68-3311714A69AD", L"LDM data"},
        {L"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", L"恢复"},
        {L"37AFFC90-EF7D-4E96-91C3-2D7AE055B174", L"IBM GPFS"},
        {L"E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D", L"Storage"},
    };
    for (const auto& type : kTypes) {
        if (typeGuidText == type.guid)
            return type.name;
    }
    // An unknown type is shown as its own GUID text, so the caller always gets something to
    // display.
    return typeGuidText;
}

CString MbrPartitionTypeName(const PARTITION_INFORMATION_MBR& entry)
{
    switch (entry.PartitionType) {
    case 0x04: return L"FAT16";
    case 0x05: return L"CHS";
    case 0x06: return L"FAT16B";
    case 0x07: return L"NTFS";
    case 0x0B: return L"FAT32";
    case 0x0C: return L"FAT32X";
    case 0x0E: return L"FAT16X";
    case 0x0F: return L"LBA";
    case 0x15: return L"Hidden_CHS";
    case 0x16: return L"Hidden_FAT16B";
    case 0x17: return L"Hidden_NTFS";
    case 0x1B: return L"Hidden_FAT32";
    case 0x1C: return L"Hidden_FAT32X";
    case 0x1D: return L"Hidden_FAT16X";
    case 0x1F: return L"Hidden_LBA";
    case 0x42: return L"RAID";
    // A type byte that the switch does not list is shown as its decimal value, e.g. 0x83 gives
    // "131".
    default: {
        CString number;
        number.Format(L"%d", (int)entry.PartitionType);
        return number;
    }
    }
}

// Only the first three characters decide. For example, "6.1.7601.0" gives "6.1" and so "WIN7", and
// "10.0.19041.1" gives "10." and so "WIN10", which is why that entry keeps its dot. Anything
// unmatched, empty text included, yields "SYSTEM".
CString OsNameOfVersion(const CString& versionText)
{
    static const struct {
        const wchar_t* prefix;
        const wchar_t* name;
    } kVersions[] = {
        {L"5.0", L"WIN2000"}, {L"5.1", L"WINXP"}, {L"5.2", L"WIN2003"}, {L"6.0", L"VISTA"},
        {L"6.1", L"WIN7"},    {L"6.2", L"WIN8"},  {L"6.3", L"WIN8.1"},  {L"10.", L"WIN10"},
    };
    const CString prefix = versionText.Left(3);
    for (const auto& version : kVersions) {
        if (prefix == version.prefix)
            return version.name;
    }
    return L"SYSTEM";
}

namespace {
// The product version "%d.%d.%d.%d" of the file's own version resource, or empty. Read with the
// file mapped as data: the version library opens it as an image resource, and a loader may then
// answer with the running system's module of the same name (Wine does for Kernel32.dll), which
// would name this Windows instead of the one on the drive.
CString ReadProductVersion(const CString& path)
{
    HMODULE file = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!file)
        return CString();
    // The text stays empty unless the fixed-info record passes the checks below. For example,
    // dwProductVersionMS 0x00060001 with dwProductVersionLS 0x1DB10000 formats as "6.1.7601.0".
    CString text;
    // Each step runs only if the one before succeeded. With no version resource the size is 0,
    // loading is skipped, bytes stays null and the result is empty.
    HRSRC resource = ::FindResourceW(file, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    const DWORD size = resource ? ::SizeofResource(file, resource) : 0;
    const void* bytes = size ? ::LockResource(::LoadResource(file, resource)) : nullptr;
    if (bytes) {
        // VerQueryValueW wants a writable block of its own.
        std::vector<BYTE> block(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
        // The block is doubled and the added half is zero-filled, so VerQueryValueW works on a
        // buffer larger than the raw resource.
        block.resize(size * 2);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root query "\\" yields the fixed-info record. Its length and signature are checked
        // before any field is read, so a short or foreign block leaves the text empty.
        if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
            length >= sizeof(VS_FIXEDFILEINFO) && fixed->dwSignature == VS_FFI_SIGNATURE)
            text.Format(L"%d.%d.%d.%d", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                        HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    }
    ::FreeLibrary(file);
    return text;
}
}  // namespace

// Looks for Kernel32.dll under root, e.g. root "D:" gives "D:\WINDOWS\system32\Kernel32.dll", and
// names the Windows by that file's product version. The result is empty when the file is missing
// or its version cannot be read, never "SYSTEM" in that case.
CString GetOsVersionName(const CString& root)
{
    const CString kernel = root + L"\\WINDOWS\\system32\\Kernel32.dll";
    CFileFind finder;
    if (!finder.FindFile(kernel))
        return CString();
    // The finder is used only to see that the file exists, and is closed before the file is loaded
    // for its version.
    finder.Close();
    const CString version = ReadProductVersion(kernel);
    if (version.IsEmpty())
        return CString();
    return OsNameOfVersion(version);
}
