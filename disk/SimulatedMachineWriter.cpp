// Writing a machine description back, in the format SimulatedMachine.cpp reads: the disk tools'
// stand-ins rewrite a stick's entry after they have changed it.
#include <windows.h>
#include <cstdio>
#include <string>
#include "disk/SimulatedMachine.h"

namespace {
const ULONGLONG kMegabyte = 1024 * 1024;

// Formats the GUID without braces in its usual textual order, with the eight Data4 bytes printed
// one by one as two hex digits each. That makes 36 characters, which fits the 40-character buffer
// along with its terminator.
std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40];
    swprintf(text, 40, L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(guid.Data1),
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Compares all 16 bytes against a value-initialized GUID, so the writers can leave out the id and
// diskId lines for a GUID that was never set.
bool IsZero(const GUID& guid)
{
    static const GUID kZero = {};
    return memcmp(&guid, &kZero, sizeof(GUID)) == 0;
}

// Zero-pads to the given number of digits after the 0x prefix: Hex(7, 2) gives "0x07" and
// Hex(0x1234, 8) gives "0x00001234". A value wider than the digits keeps all of its digits.
std::wstring Hex(ULONGLONG value, int digits)
{
    wchar_t text[24];
    swprintf(text, 24, L"0x%0*llX", digits, value);
    return text;
}

// The shortest text that reads back as the same double.
std::wstring NumberText(double value)
{
    wchar_t text[40];
    // Tries precisions from 6 upward and stops at the first text that parses back to exactly the
    // same value. For 1.5 it stops at once with "1.5". Seventeen significant digits always
    // round-trip a double, so a finite value ends with an exact text.
    for (int precision = 6; precision <= 17; ++precision) {
        swprintf(text, 40, L"%.*g", precision, value);
        if (wcstod(text, nullptr) == value)
            break;
    }
    return text;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());   // the reader keeps only ASCII
}

// A value with blanks at its ends goes in double quotes, as the reader expects; a folder below
// the machine root keeps its reference, so the description still moves with its root.
std::wstring Value(const std::wstring& value)
{
    // Wraps the value in quotes when it starts or ends with a blank, or starts with a quote: "
    // Data" becomes "\" Data\"". An empty value stays empty and gets no quotes.
    if (!value.empty() && (value.front() == L' ' || value.back() == L' ' || value.front() == L'"'))
        return L"\"" + value + L"\"";
    return value;
}

std::wstring FolderValue(const std::wstring& folder)
{
    wchar_t root[MAX_PATH] = {};
    // Reads the root at write time. A length of 0 means the variable is unset, and a length of
    // MAX_PATH or more means it did not fit the buffer; both cases skip the substitution.
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", root, MAX_PATH);
    // The prefix must match without regard to case and must end at a path boundary. With a root of
    // C:\m, the folder C:\m\disk1 is written as %VARNIX_MACHINE_ROOT%\disk1, while C:\machines\x
    // is written unchanged.
    if (length > 0 && length < MAX_PATH && folder.size() >= length && _wcsnicmp(folder.c_str(), root, length) == 0 &&
        (folder.size() == length || folder[length] == L'\\'))
        return Value(L"%VARNIX_MACHINE_ROOT%" + folder.substr(length));
    return Value(folder);
}

// Appends one key=value line with the value written raw, so callers pass values that may need
// quotes through Value or FolderValue first.
void Line(std::wstring& text, const wchar_t* key, const std::wstring& value)
{
    text += key;
    text += L"=";
    text += value;
    text += L"\n";
}

// Whole megabytes are written under the MB key and anything else as an exact byte count. So
// 1048576 gives sizeMB=1, 1048577 gives size=1048577, and 0 gives sizeMB=0.
void SizeLines(std::wstring& text, const wchar_t* megabytesKey, const wchar_t* bytesKey, ULONGLONG bytes)
{
    if (bytes % kMegabyte == 0)
        Line(text, megabytesKey, std::to_wstring(bytes / kMegabyte));
    else
        Line(text, bytesKey, std::to_wstring(bytes));
}

// Joins the words of the flags that are set with commas, in the order given: open and read set
// give "open,read". If no flag is set the result is empty, and callers then write no fail line.
std::wstring FailWords(std::initializer_list<std::pair<bool, const wchar_t*>> flags)
{
    std::wstring words;
    for (const auto& [set, word] : flags) {
        if (set)
            words += (words.empty() ? L"" : L",") + std::wstring(word);
    }
    return words;
}

// Writes one partition section headed by the disk's and the partition's numbers. Keys at their
// default values are left out. Only a GPT disk (style 1) writes the GUID type, id, attributes and
// name; MBR and RAW disks write the one-byte MBR type instead.
std::wstring DescribePartition(const SimulatedDisk& disk, const SimulatedPartition& partition)
{
    std::wstring text = L"[disk " + std::to_wstring(disk.number) + L" partition " + std::to_wstring(partition.number) +
                        L"]\n";
    // A slot of -1 means the next free one, so only a partition pinned to a slot writes the key.
    if (partition.slot >= 0)
        Line(text, L"slot", std::to_wstring(partition.slot));
    if (disk.style == 1) {
        Line(text, L"type", GuidText(partition.gptType));
        if (!IsZero(partition.gptId))
            Line(text, L"id", GuidText(partition.gptId));
        if (partition.gptAttributes)
            Line(text, L"attributes", Hex(partition.gptAttributes, 16));
        if (!partition.gptName.empty())
            Line(text, L"name", Value(partition.gptName));
    } else {
        Line(text, L"type", Hex(partition.mbrType, 2));
    }
    if (partition.active)
        Line(text, L"active", L"1");
    if (!partition.recognized)
        Line(text, L"recognized", L"0");
    // The default is the offset counted in sectors: an offset of 1 MiB on 512-byte sectors implies
    // 2048, so only a different value needs a line.
    if (partition.hiddenSectors != partition.offset / disk.bytesPerSector)
        Line(text, L"hiddenSectors", std::to_wstring(partition.hiddenSectors));
    SizeLines(text, L"offsetMB", L"offset", partition.offset);
    // Offset and length each go through SizeLines, so a partition on megabyte boundaries writes
    // offsetMB and sizeMB, and any other partition writes exact byte counts.
    SizeLines(text, L"sizeMB", L"size", partition.length);
    if (!partition.letter.empty())
        Line(text, L"letter", partition.letter);
    if (!partition.folder.empty())
        Line(text, L"folder", FolderValue(partition.folder));
    if (!partition.fileSystem.empty())
        Line(text, L"fs", Value(partition.fileSystem));
    if (!partition.label.empty())
        Line(text, L"label", Value(partition.label));
    if (partition.freeMB != 0)
        Line(text, L"freeMB", NumberText(partition.freeMB));
    const std::wstring failures =
        FailWords({{partition.failVolumeInfo, L"volume"}, {partition.failFreeSpace, L"freespace"}});
    if (!failures.empty())
        Line(text, L"fail", failures);
    return text;
}

// Wine refuses to rename a file over one that is open, whatever its sharing, and a reader (the
// program, another tool, a test) has the description open for a moment now and then: the
// replace is tried again for a while before it counts as failed.
bool ReplaceWhenNotOpen(LPCWSTR from, LPCWSTR to)
{
    // The subtraction is unsigned, so the elapsed time stays right even when the tick counter
    // wraps. With a 20 ms pause between tries, the 10 seconds allow roughly 500 attempts.
    const DWORD kTryForMs = 10000;
    const DWORD start = ::GetTickCount();
    while (!::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) {
        if (::GetTickCount() - start >= kTryForMs)
            return false;
        ::Sleep(20);
    }
    return true;
}
}  // namespace

// Writes the disk's own section first, then a blank line and each partition's section in the order
// the partitions are stored.
std::wstring DescribeDisk(const SimulatedDisk& disk)
{
    static const wchar_t* const kStyles[] = {L"MBR", L"GPT", L"RAW"};
    // Indexed by the STORAGE_BUS_TYPE value: 7 is usb, and 11 is sata, the default in
    // SimulatedDisk. Index 0 is never written as a name.
    static const wchar_t* const kBuses[] = {L"0",     L"scsi", L"atapi", L"ata",   L"1394",  L"ssa",
                                            L"fibre", L"usb",  L"raid",  L"iscsi", L"sas",   L"sata",
                                            L"sd",    L"mmc",  L"virtual", L"filebackedvirtual", L"spaces", L"nvme"};
    std::wstring text = L"[disk " + std::to_wstring(disk.number) + L"]\n";
    Line(text, L"path", disk.path);
    if (!disk.vendor.empty())
        Line(text, L"vendor", Value(Widen(disk.vendor)));
    if (!disk.product.empty())
        Line(text, L"product", Value(Widen(disk.product)));
    // A bus of 0, or one beyond the table, is written as its bare number: 40 is written as "40".
    const bool namedBus = disk.busType >= 1 && disk.busType < static_cast<int>(sizeof(kBuses) / sizeof(kBuses[0]));
    Line(text, L"bus", namedBus ? kBuses[disk.busType] : std::to_wstring(disk.busType));
    if (disk.removable)
        Line(text, L"removable", L"1");
    SizeLines(text, L"sizeMB", L"size", disk.sizeBytes);
    // A style outside 0 to 2 is written as MBR.
    Line(text, L"style", kStyles[disk.style >= 0 && disk.style <= 2 ? disk.style : 0]);
    if (disk.slots)
        Line(text, L"slots", std::to_wstring(disk.slots));
    if (disk.signature)
        Line(text, L"signature", Hex(disk.signature, 8));
    if (!IsZero(disk.diskId))
        Line(text, L"diskId", GuidText(disk.diskId));
    if (!disk.mbrFile.empty())
        Line(text, L"mbrFile", Value(disk.mbrFile));
    const std::wstring failures =
        FailWords({{disk.failOpen, L"open"}, {disk.failDescriptor, L"descriptor"}, {disk.failGeometry, L"geometry"},
                   {disk.failNumber, L"number"}, {disk.failLayout, L"layout"}, {disk.failRead, L"read"}});
    if (!failures.empty())
        Line(text, L"fail", failures);
    // The two UD sizes are written only together with a folder, since an empty folder means the
    // disk has no UD area.
    if (!disk.udFolder.empty()) {
        Line(text, L"udFolder", FolderValue(disk.udFolder));
        Line(text, L"udPrimaryMB", std::to_wstring(disk.udPrimaryMB));
        Line(text, L"udExtendedMB", std::to_wstring(disk.udExtendedMB));
    }
    if (disk.udCorrupted)
        Line(text, L"udCorrupted", L"1");
    if (!disk.bootCode.empty())
        Line(text, L"bootCode", Value(disk.bootCode));
    if (!disk.mediaLetter.empty())
        Line(text, L"mediaLetter", Value(disk.mediaLetter));
    for (const SimulatedPartition& partition : disk.partitions)
        text += L"\n" + DescribePartition(disk, partition);
    return text;
}

// The [machine] section is written only when it differs from the defaults; drives follow, then
// disks, and each section ends with a blank line.
std::wstring DescribeMachine(const SimulatedMachine& machine)
{
    static const std::pair<UINT, const wchar_t*> kDriveTypes[] = {
        {DRIVE_CDROM, L"cdrom"}, {DRIVE_REMOTE, L"remote"}, {DRIVE_RAMDISK, L"ramdisk"},
        {DRIVE_REMOVABLE, L"removable"}, {DRIVE_FIXED, L"fixed"}};
    std::wstring text;
    if (!machine.windowsFolder.empty() || machine.removableVolumesAll) {
        text += L"[machine]\n";
        if (!machine.windowsFolder.empty())
            Line(text, L"windows", Value(machine.windowsFolder));
        if (machine.removableVolumesAll)
            Line(text, L"removableVolumes", L"all");
        text += L"\n";
    }
    for (const SimulatedDrive& drive : machine.drives) {
        text += L"[drive " + drive.letter + L"]\n";
        // A drive type missing from the table gets no type line at all.
        for (const auto& [type, name] : kDriveTypes) {
            if (type == drive.type)
                Line(text, L"type", name);
        }
        text += L"\n";
    }
    for (const SimulatedDisk& disk : machine.disks)
        text += DescribeDisk(disk) + L"\n";
    return text;
}

// Converts the text to UTF-8 in two passes, the first to measure and the second to fill. It writes
// the result to path plus ".new" with no sharing, then moves that file over path; on any failure
// the temporary file is deleted and the existing file is left as it was.
bool SaveMachineDescription(LPCWSTR path, const SimulatedMachine& machine, std::wstring& error)
{
    const std::wstring text = DescribeMachine(machine);
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    const std::wstring temporary = std::wstring(path) + L".new";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = L"cannot write " + temporary;
        return false;
    }
    DWORD written = 0;
    // Counts as complete only when WriteFile succeeds and every byte was written; a short write
    // counts as a failure.
    const bool complete = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    ::CloseHandle(file);
    if (!complete || !ReplaceWhenNotOpen(temporary.c_str(), path)) {
        ::DeleteFileW(temporary.c_str());
        error = std::wstring(L"cannot replace ") + path;
        return false;
    }
    return true;
}
