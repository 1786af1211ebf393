/*
 * Turns oscdimg arguments into an OscdimgCommand. Arguments not starting with "-" are paths, and
 * exactly two must be given: the source folder, then the image. Options are matched without regard
 * to case. A -bootdata value is cut into entries by NextBootEntry and each entry is read by
 * ParseBootEntry, while -b<image> gives one BIOS entry. Only one of the two boot forms may appear.
 */
#include "standins/iso/OscdimgCommandLine.h"
#include <cwctype>

namespace {
// More than one catalogue sector could hold is no boot layout anyone writes.
const size_t kMostBootEntries = 8;

// Case-insensitive; rest is written only when the prefix matches.
bool StartsWith(const std::wstring& text, const wchar_t* prefix, std::wstring& rest)
{
    const size_t length = wcslen(prefix);
    if (text.size() < length || _wcsnicmp(text.c_str(), prefix, length) != 0)
        return false;
    rest = text.substr(length);
    return true;
}

bool IsHexDigit(wchar_t c)
{
    return std::iswxdigit(c) != 0;
}

// Where the next entry of a -bootdata list starts ("#p" and a hexadecimal platform), from start
// on; a path may hold "#" itself.
size_t NextBootEntry(const std::wstring& text, size_t start)
{
    // A "#" starts an entry only when "#p", at least one hexadecimal digit and a comma follow, so
    // in "2#p0,e,ba#1.img#pEF,e,bb.img" the "#1" inside a path is skipped and entries start at 1
    // and 15.
    for (size_t at = text.find(L'#', start); at != std::wstring::npos; at = text.find(L'#', at + 1)) {
        // The first character that may be a platform digit, just after "#p".
        size_t digits = at + 2;
        while (digits < text.size() && IsHexDigit(text[digits]))
            ++digits;
        if (at + 1 < text.size() && (text[at + 1] == L'p' || text[at + 1] == L'P') && digits > at + 2 &&
            digits < text.size() && text[digits] == L',')
            return at;
    }
    return std::wstring::npos;
}

// One entry "p<platform>,e,b<image>": no emulation is the only kind modelled.
bool ParseBootEntry(const std::wstring& text, iso::BootEntry& entry, std::wstring& error)
{
    // Text runs up to the first comma, which must be "p" and at least one more character: "p0"
    // leaves platform "0".
    const size_t comma = text.find(L',');
    std::wstring platform;
    if (comma == std::wstring::npos || !StartsWith(text.substr(0, comma), L"p", platform) || platform.empty()) {
        error = L"a boot entry without its platform: " + text;
        return false;
    }
    // Read as hexadecimal, "EF" gives 0xEF; only the low byte is kept, so "1EF" also gives 0xEF.
    entry.platform = static_cast<BYTE>(wcstoul(platform.c_str(), nullptr, 16));
    bool noEmulation = false;
    size_t at = comma + 1;
    while (at < text.size()) {
        // "b" takes everything after it as the image path, commas included, so it must be the last
        // option of the entry.
        if (text[at] == L'b' || text[at] == L'B') {
            entry.imagePath = text.substr(at + 1);
            break;
        }
        const size_t end = text.find(L',', at);
        const std::wstring option = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        // "e", in either case, is the only option accepted before "b".
        if (option == L"e" || option == L"E") {
            noEmulation = true;
        } else {
            error = L"a boot entry option this stand-in does not model: " + option;
            return false;
        }
        if (end == std::wstring::npos)
            break;
        at = end + 1;
    }
    // An entry lacking "e" or a non-empty path after "b" is refused.
    if (!noEmulation || entry.imagePath.empty()) {
        error = L"a boot entry needs e (no emulation) and b<image>: " + text;
        return false;
    }
    return true;
}

// Entries are appended to entries; the caller passes it empty.
bool ParseBootData(const std::wstring& value, std::vector<iso::BootEntry>& entries, std::wstring& error)
{
    const size_t first = NextBootEntry(value, 0);
    // The text before the first entry is the count, digits only: "2" in "2#p0,e,b...".
    const std::wstring count = value.substr(0, first);
    if (first == std::wstring::npos || count.empty() || count.find_first_not_of(L"0123456789") != std::wstring::npos) {
        error = L"-bootdata needs a count and its entries: -bootdata:" + value;
        return false;
    }
    for (size_t at = first; at != std::wstring::npos;) {
        const size_t next = NextBootEntry(value, at + 1);
        iso::BootEntry entry;
        // Each entry's text runs from after its "#" to just before the next entry's "#".
        const std::wstring text = value.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1);
        if (!ParseBootEntry(text, entry, error))
            return false;
        entries.push_back(entry);
        at = next;
    }
    // Count and entries must agree: "3" followed by two entries is refused, as are more than
    // eight.
    if (entries.size() != static_cast<size_t>(_wtoi(count.c_str())) || entries.size() > kMostBootEntries) {
        error = L"-bootdata:" + count + L" names " + std::to_wstring(entries.size()) + L" entries";
        return false;
    }
    return true;
}
}  // namespace

bool ParseOscdimgCommand(const std::vector<std::wstring>& arguments, OscdimgCommand& command, std::wstring& error)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& argument : arguments) {
        std::wstring value;
        // An empty argument is counted as a path.
        if (argument.empty() || argument[0] != L'-') {
            paths.push_back(argument);
        } else if (_wcsicmp(argument.c_str(), L"-m") == 0 || _wcsicmp(argument.c_str(), L"-o") == 0 ||
                   _wcsicmp(argument.c_str(), L"-u2") == 0) {
            continue;   // no size limit is kept anyway; duplicates are stored twice; no UDF side is written
        } else if (_wcsicmp(argument.c_str(), L"-h") == 0) {
            command.options.includeHidden = true;
        } else if (StartsWith(argument, L"-bootdata:", value)) {
            if (!command.options.bootEntries.empty()) {
                error = L"more than one boot option";
                return false;
            }
            if (!ParseBootData(value, command.options.bootEntries, error))
                return false;
        } else if (StartsWith(argument, L"-b", value) && !value.empty()) {
            if (!command.options.bootEntries.empty()) {
                error = L"more than one boot option";
                return false;
            }
            // The plain -b form always boots on the BIOS platform.
            command.options.bootEntries.push_back({iso::kBootPlatformBios, value});
        } else if (StartsWith(argument, L"-l", value)) {
            // "-l" with nothing after it gives an empty label; a later -l replaces an earlier one.
            command.options.label = value;
        } else {
            error = L"an option this stand-in does not know: " + argument;
            return false;
        }
    }
    // Paths are checked only after every option has been read.
    if (paths.size() != 2) {
        error = L"a source folder and an image path are needed, " + std::to_wstring(paths.size()) + L" paths were given";
        return false;
    }
    command.options.sourceFolder = paths[0];
    command.imagePath = paths[1];
    return true;
}
