// Machine descriptions for the simulated storage.
//
// A description is an INI-like text (UTF-8). Lines starting with ";" or "#" are comments; a
// value may name environment variables as %NAME%, which are expanded, and may be put in double
// quotes to keep blanks at its ends. Sections:
//
//   [machine]
//   windows=M:\WINDOWS          the Windows folder; its drive is the system drive
//   removableVolumes=first      all: a removable disk shows every partition (Windows 10 1703 on);
//                               first: only the one in its first MBR entry (older Windows)
//
//   [drive E:]                  a root that is not a partition
//   type=cdrom                  cdrom, remote, ramdisk, removable or fixed
//
//   [disk 0]                    one disk; disks are enumerated in the order of their sections
//   number=0                    its device number (default: the number in the section name)
//   path=...                    its interface path (default: made up from the section's place)
//   vendor=ATA  product=...     the descriptor's texts
//   bus=sata                    sata, ata, scsi, sas, nvme, usb, raid, virtual, or a number
//   removable=0
//   sizeMB=102400               the size; the geometry is 255 heads x 63 sectors x 512 bytes
//   style=MBR                   MBR, GPT or RAW
//   slots=4                     MBR layout entries (default: the partitions, rounded up to 4)
//   signature=0x1234ABCD        MBR disk signature;  diskId=GUID for GPT
//   mbrFile=path                sector 0 as a file (default: made from the layout)
//   fail=open,descriptor,geometry,number,layout,read   queries of this disk that fail
//   udFolder=path               the folder of its hidden UD area (the disk tools' stand-ins)
//   udPrimaryMB=8  udExtendedMB=822   the UD area's two parts;  udCorrupted=1  its MBR is damaged
//   bootCode=grub4dos           the boot code its MBR carries
//   mediaLetter=E:              a removable disk's letter while no partition shows under it
//
//   [disk 0 partition 1]        partition number 1 of the disk of section "disk 0"
//   slot=0                      MBR slot (default: the next free one)
//   type=0x07                   MBR type byte, or the GPT type GUID; gpt names: esp, msr, basic
//   id=GUID  attributes=0x0  name=Basic data partition      GPT fields
//   active=1  recognized=1  hiddenSectors=2048               MBR fields
//   offsetMB=1  sizeMB=51200    (or offset= and size= in bytes)
//   letter=M:                   its drive letter; none when missing
//   folder=%ROOT%\system        the real folder that its letters lead to; the harness links the
//                               letter to it in the Wine prefix, and a lent letter is linked to it
//   fs=NTFS  label=System  freeMB=40000
//   fail=volume,freespace       queries of its volume that fail
#include "disk/SimulatedMachine.h"
#include <cwctype>
#include <cstdio>
#include <map>

namespace {
// Strips blanks, tabs and carriage returns from both ends. The carriage return matters because
// Parse splits only at line feeds, so each line of a CRLF file ends in one. Text made only of
// these characters gives an empty string.
std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t\r");
    return text.substr(first, last - first + 1);
}

// Lowers each character on its own. This makes section kinds, names, keywords and failure words
// case-insensitive.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Text without a percent sign is returned untouched. Otherwise the first call asks for the size,
// which counts the terminating null, and the second call fills the buffer.
std::wstring Expand(const std::wstring& value)
{
    if (value.find(L'%') == std::wstring::npos)
        return value;
    const DWORD needed = ::ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    std::wstring expanded(needed, L'\0');
    const DWORD written = ::ExpandEnvironmentStringsW(value.c_str(), &expanded[0], needed);
    // If the second call fails or reports more than was allowed, the raw value is kept rather than
    // a partial expansion.
    if (written == 0 || written > needed)
        return value;
    // The written count includes the terminating null, which is dropped from the string.
    expanded.resize(written - 1);
    return expanded;
}

// Keeps ASCII characters and turns every other character into "?", e.g. "Dísk" becomes "D?sk".
// Vendor and product texts are stored in this narrow form.
std::string Narrow(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return result;
}

// Base 0 lets wcstoull read decimal, "0x" hex and leading-zero octal, so "0x1234ABCD" works and
// "010" is 8. The whole text must be consumed, so "12MB" fails; empty text fails before any
// parsing.
bool ParseUnsigned(const std::wstring& text, ULONGLONG& value)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    value = wcstoull(text.c_str(), &end, 0);
    return end && *end == L'\0';
}

// Accepts fractions such as "0.5", so the MB keys can give sizes below one megabyte. Like
// ParseUnsigned, it rejects trailing text.
bool ParseNumber(const std::wstring& text, double& value)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    value = wcstod(text.c_str(), &end);
    return end && *end == L'\0';
}

// Returns -1 for anything that is not a hex digit, which ParseGuidText treats as a bad GUID.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// A known name is matched in any case. Otherwise the text must be a plain number from 0 to 255, so
// "raid" and "8" give the same value, while "300" or "usb2" fail.
bool ParseBusType(const std::wstring& text, int& bus)
{
    static const std::map<std::wstring, int> kNames = {
        {L"scsi", 1}, {L"atapi", 2}, {L"ata", 3}, {L"1394", 4}, {L"ssa", 5}, {L"fibre", 6}, {L"usb", 7},
        {L"raid", 8}, {L"iscsi", 9}, {L"sas", 10}, {L"sata", 11}, {L"sd", 12}, {L"mmc", 13},
        {L"virtual", 14}, {L"filebackedvirtual", 15}, {L"spaces", 16}, {L"nvme", 17},
    };
    const auto found = kNames.find(Lower(text));
    if (found != kNames.end()) {
        bus = found->second;
        return true;
    }
    ULONGLONG number = 0;
    if (!ParseUnsigned(text, number) || number > 255)
        return false;
    bus = static_cast<int>(number);
    return true;
}

// Only the five names are accepted, in any case. Unlike bus types, there is no numeric form.
bool ParseDriveType(const std::wstring& text, UINT& type)
{
    static const std::map<std::wstring, UINT> kNames = {
        {L"cdrom", DRIVE_CDROM}, {L"remote", DRIVE_REMOTE}, {L"ramdisk", DRIVE_RAMDISK},
        {L"removable", DRIVE_REMOVABLE}, {L"fixed", DRIVE_FIXED},
    };
    const auto found = kNames.find(Lower(text));
    if (found == kNames.end())
        return false;
    type = found->second;
    return true;
}

// The names esp, msr, basic and recovery, in any case, are replaced by their GUID text; any other
// text must itself be a GUID.
bool ParseGptType(const std::wstring& text, GUID& guid)
{
    static const std::map<std::wstring, const wchar_t*> kNames = {
        {L"esp", L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B"},
        {L"msr", L"E3C9E316-0B5C-4DB8-817D-F92DF00215AE"},
        {L"basic", L"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
        {L"recovery", L"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"},
    };
    const auto found = kNames.find(Lower(text));
    return ParseGuidText(found != kNames.end() ? found->second : text, guid);
}

// Accepts exactly one ASCII letter followed by a colon: "m:" passes, while "M:\" and "MM:" fail.
// The 0x80 check rejects non-ASCII letters that iswalpha would accept.
bool IsLetter(const std::wstring& text)
{
    return text.size() == 2 && std::iswalpha(text[0]) && text[0] < 0x80 && text[1] == L':';
}

// Splits "a,b , c" into lower-case words.
std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring word;
    // Letting i reach size treats the end of the text as one more comma, so the last word is kept.
    // Empty words are dropped, e.g. "open,,READ" gives "open" and "read".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L',') {
            word = Trim(word);
            if (!word.empty())
                words.push_back(Lower(word));
            word.clear();
        } else {
            word.push_back(text[i]);
        }
    }
    return words;
}

// Fills one machine line by line, tracking the current section and which disk receives values. At
// most one message is written into the caller's error string, because the first failure stops
// parsing. ParseMachineDescription uses a new Parser on a reset machine each time, so the line
// count and section state start fresh.
class Parser {
public:
    Parser(SimulatedMachine& machine, std::wstring& error) : m_machine(machine), m_error(error) {}

    bool Parse(const std::wstring& text)
    {
        size_t start = 0;
        // Using <= makes text after the last line feed count as a line. Text ending in a line feed
        // yields one extra empty line, which ParseLine skips, and empty text is parsed as a single
        // empty line.
        while (start <= text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos)
                end = text.size();
            // The counter is raised before the line is parsed, so error messages number lines from
            // 1.
            ++m_line;
            // The first failing line ends parsing, and values set before it stay in the machine.
            if (!ParseLine(Trim(text.substr(start, end - start))))
                return false;
            start = end + 1;
        }
        // Defaults that depend on the whole layout are filled only after every line has been read.
        return Finish();
    }

private:
    enum class Section { None, Machine, Drive, Disk, Partition };

    bool Fail(const std::wstring& message)
    {
        m_error = L"line " + std::to_wstring(m_line) + L": " + message;
        return false;
    }

    bool ParseLine(const std::wstring& line)
    {
        // Comments are recognised only at the start of a trimmed line, so a ";" after a value
        // stays part of the value.
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            return true;
        if (line[0] == L'[') {
            if (line.back() != L']')
                return Fail(L"unclosed section");
            // The brackets are stripped and the name trimmed, so "[ disk 0 ]" starts the same kind
            // of section as "[disk 0]".
            return StartSection(Trim(line.substr(1, line.size() - 2)));
        }
        // The line splits at its first "=", so a value may itself contain "=".
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            return Fail(L"expected name=value");
        std::wstring value = Trim(line.substr(equals + 1));
        // Quotes are stripped only when they enclose the whole trimmed value, which keeps the
        // blanks inside them. A quote at only one end stays in the value.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
            value = value.substr(1, value.size() - 2);
        // The name is trimmed and lowered, so "SizeMB = 10" sets sizemb. Environment variables are
        // expanded after the quotes are removed.
        return SetValue(Lower(Trim(line.substr(0, equals))), Expand(value));
    }

    bool StartSection(const std::wstring& name)
    {
        // Splits the name at blanks and tabs into at most four words, skipping runs of blanks;
        // "disk 0 partition 1" gives four words.
        std::wstring words[4];
        int count = 0;
        size_t position = 0;
        while (position < name.size() && count < 4) {
            const size_t blank = name.find_first_of(L" \t", position);
            const size_t end = blank == std::wstring::npos ? name.size() : blank;
            if (end > position)
                words[count++] = name.substr(position, end - position);
            position = end + 1;
        }
        const std::wstring kind = Lower(words[0]);
        ULONGLONG number = 0;
        // Each section form needs its exact word count, so "machine x" or "disk 0 1" end up as
        // unknown sections.
        if (kind == L"machine" && count == 1) {
            m_section = Section::Machine;
            return true;
        }
        if (kind == L"drive" && count == 2 && IsLetter(words[1])) {
            SimulatedDrive drive;
            drive.letter = words[1];
            // The stored letter is always upper case, e.g. "e:" becomes "E:". Values that follow
            // go to this newest drive.
            drive.letter[0] = static_cast<wchar_t>(std::towupper(drive.letter[0]));
            m_machine.drives.push_back(drive);
            m_section = Section::Drive;
            return true;
        }
        if (kind == L"disk" && count == 2 && ParseUnsigned(words[1], number)) {
            // Duplicates are detected by the section word as written. The number in that word
            // becomes the disk's default number, which a later number= value may replace.
            if (m_diskBySection.count(words[1]))
                return Fail(L"disk " + words[1] + L" described twice");
            SimulatedDisk disk;
            disk.number = static_cast<int>(number);
            m_machine.disks.push_back(disk);
            // The disk's index is remembered under its section word, so a later partition section
            // can find it even after other disks have followed.
            m_diskBySection[words[1]] = m_machine.disks.size() - 1;
            m_disk = m_machine.disks.size() - 1;
            m_section = Section::Disk;
            return true;
        }
        // A partition can only attach to a disk whose section came earlier, and the new partition
        // is appended to that disk.
        if (kind == L"disk" && count == 4 && Lower(words[2]) == L"partition" && ParseUnsigned(words[3], number)) {
            const auto found = m_diskBySection.find(words[1]);
            if (found == m_diskBySection.end())
                return Fail(L"partition of a disk not described before it");
            if (number == 0)
                return Fail(L"partition numbers start at 1");
            // Switching m_disk here means that a partition section of an earlier disk sends the
            // following values to that disk.
            m_disk = found->second;
            SimulatedPartition partition;
            partition.number = static_cast<int>(number);
            m_machine.disks[m_disk].partitions.push_back(partition);
            m_section = Section::Partition;
            return true;
        }
        return Fail(L"unknown section [" + name + L"]");
    }

    bool SetValue(const std::wstring& key, const std::wstring& value)
    {
        // In machine and drive sections, an unknown key or an unaccepted value breaks out of the
        // switch and ends at the unknown-name error below.
        switch (m_section) {
        case Section::Machine:
            if (key == L"windows") {
                m_machine.windowsFolder = value;
                return true;
            }
            // Only "all" or "first", in any case, is accepted; any other value falls through to
            // the unknown-name error.
            if (key == L"removablevolumes" && (Lower(value) == L"all" || Lower(value) == L"first")) {
                m_machine.removableVolumesAll = Lower(value) == L"all";
                return true;
            }
            break;
        case Section::Drive:
            if (key == L"type")
                return ParseDriveType(value, m_machine.drives.back().type) || Fail(L"unknown drive type " + value);
            break;
        case Section::Disk:
            // Disk values go to the disk of the latest disk or partition section; partition values
            // go to the partition appended last.
            return SetDiskValue(m_machine.disks[m_disk], key, value);
        case Section::Partition:
            return SetPartitionValue(m_machine.disks[m_disk].partitions.back(), key, value);
        case Section::None:
            // A value line before the first section header is an error.
            return Fail(L"a value outside any section");
        }
        return Fail(L"unknown name " + key);
    }

    bool SetDiskValue(SimulatedDisk& disk, const std::wstring& key, const std::wstring& value)
    {
        // Each numeric key matches only when its value parses. A malformed number such as
        // "sizeMB=ten" therefore reaches the final bad-value error instead of being ignored.
        ULONGLONG number = 0;
        // Because megabytes is a double, sizeMB=0.5 gives 524288 bytes, while size= takes a byte
        // count directly.
        double megabytes = 0;
        if (key == L"number" && ParseUnsigned(value, number)) disk.number = static_cast<int>(number);
        else if (key == L"path") disk.path = value;
        else if (key == L"vendor") disk.vendor = Narrow(value);
        else if (key == L"product") disk.product = Narrow(value);
        else if (key == L"bus") { if (!ParseBusType(value, disk.busType)) return Fail(L"unknown bus " + value); }
        else if (key == L"removable") disk.removable = value == L"1";
        else if (key == L"sizemb" && ParseNumber(value, megabytes)) disk.sizeBytes = static_cast<ULONGLONG>(megabytes * 1024 * 1024);
        else if (key == L"size" && ParseUnsigned(value, number)) disk.sizeBytes = number;
        else if (key == L"style") {
            // The style is stored as a code: MBR 0, GPT 1, RAW 2.
            const std::wstring style = Lower(value);
            if (style == L"mbr") disk.style = 0;
            else if (style == L"gpt") disk.style = 1;
            else if (style == L"raw") disk.style = 2;
            else return Fail(L"unknown style " + value);
        }
        else if (key == L"slots" && ParseUnsigned(value, number)) disk.slots = static_cast<int>(number);
        else if (key == L"signature" && ParseUnsigned(value, number)) disk.signature = static_cast<DWORD>(number);
        else if (key == L"diskid") { if (!ParseGuidText(value, disk.diskId)) return Fail(L"bad GUID " + value); }
        else if (key == L"mbrfile") disk.mbrFile = value;
        else if (key == L"udfolder") disk.udFolder = value;
        else if (key == L"medialetter") disk.mediaLetter = value;
        else if (key == L"udprimarymb" && ParseUnsigned(value, number)) disk.udPrimaryMB = static_cast<int>(number);
        else if (key == L"udextendedmb" && ParseUnsigned(value, number)) disk.udExtendedMB = static_cast<int>(number);
        else if (key == L"udcorrupted") disk.udCorrupted = value == L"1";
        else if (key == L"bootcode") disk.bootCode = value;
        else if (key == L"fail") {
            // Each listed failure sets its flag, and flags are only ever set, so several fail
            // lines add up.
            for (const std::wstring& word : Words(value)) {
                if (word == L"open") disk.failOpen = true;
                else if (word == L"descriptor") disk.failDescriptor = true;
                else if (word == L"geometry") disk.failGeometry = true;
                else if (word == L"number") disk.failNumber = true;
                else if (word == L"layout") disk.failLayout = true;
                else if (word == L"read") disk.failRead = true;
                else return Fail(L"unknown disk failure " + word);
            }
        }
        else return Fail(L"bad disk value " + key + L"=" + value);
        return true;
    }

    // Works like SetDiskValue, but for the partition of the latest section. The name is cut to 36
    // characters, the length of a GPT entry's name field.
    bool SetPartitionValue(SimulatedPartition& partition, const std::wstring& key, const std::wstring& value)
    {
        ULONGLONG number = 0;
        double megabytes = 0;
        if (key == L"slot" && ParseUnsigned(value, number)) partition.slot = static_cast<int>(number);
        else if (key == L"type") {
            // A number up to 255 sets the MBR type byte and leaves the GPT type unchanged.
            // Anything else, a larger number included, must be a GPT name or GUID, so "300" fails.
            if (ParseUnsigned(value, number) && number <= 255) partition.mbrType = static_cast<BYTE>(number);
            else if (!ParseGptType(value, partition.gptType)) return Fail(L"bad partition type " + value);
        }
        else if (key == L"id") { if (!ParseGuidText(value, partition.gptId)) return Fail(L"bad GUID " + value); }
        else if (key == L"attributes" && ParseUnsigned(value, number)) partition.gptAttributes = number;
        else if (key == L"name") partition.gptName = value.substr(0, 36);
        else if (key == L"active") partition.active = value == L"1";
        else if (key == L"recognized") partition.recognized = value == L"1";
        else if (key == L"hiddensectors" && ParseUnsigned(value, number)) partition.hiddenSectors = static_cast<DWORD>(number);
        else if (key == L"offsetmb" && ParseNumber(value, megabytes)) partition.offset = static_cast<ULONGLONG>(megabytes * 1024 * 1024);
        else if (key == L"offset" && ParseUnsigned(value, number)) partition.offset = number;
        else if (key == L"sizemb" && ParseNumber(value, megabytes)) partition.length = static_cast<ULONGLONG>(megabytes * 1024 * 1024);
        else if (key == L"size" && ParseUnsigned(value, number)) partition.length = number;
        else if (key == L"letter") {
            // An empty letter is allowed and leaves the partition without one. A non-empty letter
            // must pass IsLetter and is stored in upper case.
            if (!value.empty() && !IsLetter(value)) return Fail(L"bad letter " + value);
            partition.letter = value;
            if (!value.empty())
                partition.letter[0] = static_cast<wchar_t>(std::towupper(value[0]));
        }
        else if (key == L"folder") partition.folder = value;
        else if (key == L"fs") partition.fileSystem = value;
        else if (key == L"label") partition.label = value;
        else if (key == L"freemb" && ParseNumber(value, megabytes)) partition.freeMB = megabytes;
        else if (key == L"fail") {
            for (const std::wstring& word : Words(value)) {
                if (word == L"volume") partition.failVolumeInfo = true;
                else if (word == L"freespace") partition.failFreeSpace = true;
                else return Fail(L"unknown partition failure " + word);
            }
        }
        else return Fail(L"bad partition value " + key + L"=" + value);
        return true;
    }

    bool Finish()
    {
        // Defaults are filled after parsing so they see every value, wherever in the section it
        // was written.
        for (size_t d = 0; d < m_machine.disks.size(); ++d) {
            SimulatedDisk& disk = m_machine.disks[d];
            if (disk.path.empty()) {
                wchar_t path[96];
                // The default interface path uses the disk's index in section order, not its
                // number. The third disk section gets "\\?\simdisk#2#{...}" even if its number is
                // 5.
                swprintf(path, 96, L"\\\\?\\simdisk#%u#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}", (unsigned)d);
                disk.path = path;
            }
            for (SimulatedPartition& partition : disk.partitions) {
                // A hidden-sector count of 0, whether stated or not, counts as unset and is
                // derived from the offset. For example, offsetMB=1 on a disk with 512-byte sectors
                // gives 1048576 / 512 = 2048.
                if (partition.hiddenSectors == 0)
                    partition.hiddenSectors = static_cast<DWORD>(partition.offset / disk.bytesPerSector);
            }
        }
        return true;
    }

    SimulatedMachine& m_machine;
    std::wstring& m_error;
    int m_line = 0;
    Section m_section = Section::None;
    size_t m_disk = 0;
    std::map<std::wstring, size_t> m_diskBySection;
};
}  // namespace

// Accepts 36 characters, optionally inside braces, with dashes at places 8, 13, 18 and 23 and hex
// digits of either case everywhere else.
bool ParseGuidText(const std::wstring& text, GUID& guid)
{
    std::wstring digits;
    std::wstring body = text;
    if (body.size() == 38 && body.front() == L'{' && body.back() == L'}')
        body = body.substr(1, 36);
    if (body.size() != 36 || body[8] != L'-' || body[13] != L'-' || body[18] != L'-' || body[23] != L'-')
        return false;
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        if (HexValue(body[i]) < 0)
            return false;
        // The 32 digits, with the dashes removed, are then read two at a time as bytes.
        digits.push_back(body[i]);
    }
    auto byteAt = [&](size_t index) {
        return static_cast<BYTE>(HexValue(digits[index * 2]) * 16 + HexValue(digits[index * 2 + 1]));
    };
    // Data1, Data2 and Data3 are built most-significant byte first, in text order, so
    // "C12A7328-F81F-..." gives Data1 0xC12A7328 and Data2 0xF81F. Data4 takes the last eight
    // bytes in text order.
    guid.Data1 = (DWORD)byteAt(0) << 24 | (DWORD)byteAt(1) << 16 | (DWORD)byteAt(2) << 8 | byteAt(3);
    guid.Data2 = static_cast<WORD>(byteAt(4) << 8 | byteAt(5));
    guid.Data3 = static_cast<WORD>(byteAt(6) << 8 | byteAt(7));
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = byteAt(8 + i);
    return true;
}

bool ParseMachineDescription(const std::wstring& text, SimulatedMachine& machine, std::wstring& error)
{
    // The machine and error are reset first, so nothing from an earlier description remains. After
    // a failure, the machine holds what was parsed up to the failing line.
    machine = SimulatedMachine();
    error.clear();
    return Parser(machine, error).Parse(text);
}

bool LoadMachineDescription(LPCWSTR path, SimulatedMachine& machine, std::wstring& error)
{
    // With FILE_SHARE_READ only, the open fails if another process holds the file open for
    // writing, and the error then names the path.
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = std::wstring(L"cannot open ") + path;
        return false;
    }
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    // The whole file is read in 4096-byte pieces until ReadFile fails or reports 0 bytes at the
    // end.
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);

    std::wstring text;
    // A UTF-16LE byte-order mark makes the remaining bytes be taken as UTF-16 directly; halving
    // the count drops an odd trailing byte.
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        // Otherwise the bytes are read as UTF-8, skipping a UTF-8 byte-order mark if one is
        // present.
        size_t skip = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        // The first call measures and the second converts. An empty file gives length 0 and an
        // empty text, which parses to an empty machine.
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
        text.resize(length);
        if (length > 0)
            ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), &text[0], length);
    }
    if (!ParseMachineDescription(text, machine, error)) {
        error = std::wstring(path) + L": " + error;
        return false;
    }
    return true;
}
