/*
 * Saves and loads the resume record as lines of text: a header, then "total", "url" and
 * "validator" lines, one "segment start end pos" line per segment, and a closing "end". Loading
 * parses into a local record and hands it over only after the segments tile the size and no
 * segment's progress outruns the partial data. Only start, end and pos are stored, so a loaded
 * segment is never busy and has no failures.
 */
#include "engine/ResumeRecord.h"
#include <cstdlib>
#include <sstream>

namespace {
const char kHeader[] = "varnix-engine-resume 1";

bool ReadWholeFile(const std::wstring& path, std::string& text)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // Files of 1 MiB or more are refused unread, which also keeps the size within the DWORD that
    // ReadFile takes.
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart < 1024 * 1024;
    if (ok) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file reads as empty text and then fails at the header check.
        ok = text.empty() || (::ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) &&
                              read == text.size());
    }
    ::CloseHandle(file);
    return ok;
}

// Values that end up on one line must not carry a line break of their own.
bool OneLine(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos;
}
}  // namespace

bool SaveResumeRecord(const std::wstring& path, const ResumeRecord& record)
{
    // A line break inside the url or validator would start a line of its own, which loading would
    // reject as an unknown key or read as a wrong value.
    if (!OneLine(record.url) || !OneLine(record.validator))
        return false;
    std::ostringstream text;
    text << kHeader << "\n"
         << "total " << record.total << "\n"
         << "url " << record.url << "\n"
         << "validator " << record.validator << "\n";
    for (const Segment& segment : record.segments)
        text << "segment " << segment.start << " " << segment.end << " " << segment.pos << "\n";
    text << "end\n";
    const std::string bytes = text.str();

    // On any failure below, this neighbour file is removed and the old record stays as it was.
    const std::wstring fresh = path + L".new";
    const HANDLE file = ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(file);
    if (!ok || !::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

bool LoadResumeRecord(const std::wstring& path, int64_t dataFileSize, ResumeRecord& record)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader)
        return false;

    ResumeRecord loaded;
    bool ended = false;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        // A line without a space is all key, with an empty value.
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (key == "total") {
            loaded.total = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "url") {
            loaded.url = value;
        } else if (key == "validator") {
            loaded.validator = value;
        } else if (key == "segment") {
            Segment segment;
            std::istringstream numbers(value);
            if (!(numbers >> segment.start >> segment.end >> segment.pos))
                return false;
            loaded.segments.push_back(segment);
        } else if (key == "end") {
            ended = true;
            break;
        } else {
            // An unknown key fails the whole record instead of being skipped.
            return false;
        }
    }
    // A record without its last line was cut short; one that tiles badly or points past the
    // data that exists would make us skip bytes that were never written.
    if (!ended || !SegmentsTile(loaded.segments, loaded.total))
        return false;
    // A segment with progress must end within the partial file: start 1000 and pos 5000 with a
    // 4096-byte data file fails, while an untouched segment (pos equal to start) passes whatever
    // the size.
    for (const Segment& segment : loaded.segments)
        if (segment.pos > segment.start && segment.pos > dataFileSize)
            return false;
    // The caller's record changes only here, so every failure above leaves it untouched.
    record = loaded;
    return true;
}
