/*
 * Reads a whole INI file as bytes, drops a UTF-8 byte-order mark, and splits it into an ordered
 * list of sections, each an ordered list of key/value entries, which Find then scans by name. Load
 * also records the file's size and last write time, so IsStale can later compare the file on disk
 * with what was parsed. Load must run before Find or IsStale give a meaningful answer. Names are
 * decoded to wide text and compared without case, while values stay as the file's bytes.
 */
#include "app/config/Utf8IniText.h"

namespace {
const char kBlanks[] = " \t\r\n";

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    // For "  ab ", first is 2 and the last non-blank is 3, so substr(2, 2) gives "ab".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Names are text: UTF-8 where they are valid UTF-8, else the ANSI code page's reading.
CString DecodeName(const std::string& bytes)
{
    if (bytes.empty())
        return CString();
    UINT codePage = CP_UTF8;
    // MB_ERR_INVALID_CHARS makes this size query fail on any invalid UTF-8, which switches the
    // reading to the ANSI code page.
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    }
    CString name;
    if (length > 0) {
        wchar_t* buffer = name.GetBuffer(length);
        ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), buffer, length);
        name.ReleaseBuffer(length);
    }
    return name;
}

bool SameName(const CString& a, LPCWSTR b)
{
    return ::lstrcmpiW(a, b ? b : L"") == 0;
}

CString TrimmedName(LPCWSTR name)
{
    CString text(name ? name : L"");
    text.Trim();
    return text;
}

std::string WithoutEnclosingQuotes(const std::string& value)
{
    // Only one matching pair is removed: 'a' gives a, while "a' is kept as it stands.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

bool ReadFileBytes(LPCWSTR path, std::string& bytes)
{
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char block[65536];
    DWORD got = 0;
    bool ok = true;
    // The loop stops at a zero-byte read (end of file) or a failed read; ok keeps the failure, so
    // a read error returns false once the handle is closed.
    while ((ok = ::ReadFile(file, block, sizeof(block), &got, nullptr) != FALSE) && got > 0)
        bytes.append(block, got);
    ::CloseHandle(file);
    return ok;
}

bool SameStamp(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b)
{
    return a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh &&
           ::CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}
}  // namespace

bool Utf8IniText::Load(LPCWSTR path)
{
    m_sections.clear();
    // Both are cleared first, so a failed Load leaves no sections and Find then returns false.
    m_stamp = {};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &m_stamp))
        return false;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    Parse(bytes);
    return true;
}

bool Utf8IniText::IsStale(LPCWSTR path) const
{
    WIN32_FILE_ATTRIBUTE_DATA now = {};
    return !::GetFileAttributesExW(path, GetFileExInfoStandard, &now) || !SameStamp(now, m_stamp);
}

void Utf8IniText::Parse(const std::string& bytes)
{
    Section* current = nullptr;
    size_t start = 0;
    while (start < bytes.size()) {
        // A CRLF ending yields an empty line between the two characters; the empty check below
        // skips it.
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = Trim(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            // "[Main]" has close at 5, giving substr(1, 4) = "Main". Without ']' the rest of the
            // line is the name.
            const std::string name = Trim(line.substr(1, (close == std::string::npos ? line.size() : close) - 1));
            m_sections.push_back({DecodeName(name), {}});
            // This is taken anew after each section push, so it never points into storage that the
            // vector has since moved.
            current = &m_sections.back();
            continue;
        }
        // Entries that come before the first section header are dropped.
        if (!current)
            continue;
        // The split is at the first '=', so "a=b=c" gives key a and value b=c.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        current->entries.push_back(
            {DecodeName(Trim(line.substr(0, equals))), WithoutEnclosingQuotes(Trim(line.substr(equals + 1)))});
    }
}

bool Utf8IniText::Find(LPCWSTR section, LPCWSTR key, std::string& value) const
{
    const CString sectionName = TrimmedName(section);
    const CString keyName = TrimmedName(key);
    for (const Section& candidate : m_sections) {
        if (!SameName(candidate.name, sectionName))
            continue;
        // The first section of a name is the one read, as the platform's functions do.
        for (const Entry& entry : candidate.entries) {
            if (SameName(entry.key, keyName)) {
                value = entry.value;
                return true;
            }
        }
        // A later section of the same name is never searched, even when it holds the key.
        return false;
    }
    return false;
}
