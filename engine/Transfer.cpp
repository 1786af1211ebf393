/*
 * Wraps one libcurl easy handle that fetches one segment. The constructor sets up the connection,
 * the byte range and an optional If-Range header, and registers the object as the handle's private
 * pointer and callback data, so the loop that drives the handles can map a finished handle back to
 * its Transfer with FromEasy. While libcurl runs, OnHeader passes each header line to ParseHeader,
 * which keeps Content-Range, ETag and Last-Modified from the final response only, and OnBody hands
 * body bytes to the owning task. Afterwards, Facts, Validator and EffectiveUrl combine those kept
 * values with libcurl's own info.
 */
#include "engine/Transfer.h"
#include <cstdlib>
#include <cstring>
#include "engine/CurlOptions.h"
#include "engine/DownloadTask.h"

namespace {
// The size check rejects a text shorter than the prefix before any comparison, so "W" never
// matches "W/"; the comparison ignores case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && _strnicmp(text.c_str(), prefix, length) == 0;
}

// Strips blanks, tabs, CR and LF from both ends, so " abc\r\n" gives "abc"; a text made only of
// those characters gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
}  // namespace

Transfer::Transfer(DownloadTask& task, int segmentIndex, const RangeRequest& rangeRequest, int64_t rangeEnd,
                   const std::string& url, const std::string& ifRange, const ConnectionSettings& settings,
                   long bufferSize)
    : segment(segmentIndex), request(rangeRequest), m_task(task)
{
    // On failure the handle stays null and no option is set; Easy() then returns null and the
    // destructor skips curl_easy_cleanup.
    m_easy = curl_easy_init();
    if (!m_easy)
        return;
    ApplyConnectionOptions(m_easy, url, settings);
    // The stored pointer is what FromEasy reads back through CURLINFO_PRIVATE.
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, bufferSize);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // The range is "from-" or "from-end": from 1000 with rangeEnd 1999 gives "1000-1999", and with
    // rangeEnd -1 gives "1000-", the rest of the file. libcurl copies string options, so the local
    // string may die after the call.
    if (request.sentRange) {
        std::string range = std::to_string(request.from) + "-";
        if (rangeEnd >= 0)
            range += std::to_string(rangeEnd);
        curl_easy_setopt(m_easy, CURLOPT_RANGE, range.c_str());
    }
    // The list must stay alive while the handle uses it, which is why it is kept in m_headers and
    // freed only in the destructor.
    if (!ifRange.empty()) {
        m_headers = curl_slist_append(m_headers, ("If-Range: " + ifRange).c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    }
}

Transfer::~Transfer()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headers);
}

Transfer* Transfer::FromEasy(CURL* easy)
{
    char* self = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &self);
    return reinterpret_cast<Transfer*>(self);
}

ResponseFacts Transfer::Facts() const
{
    ResponseFacts facts;
    // libcurl reports -1 when the length is unknown, and that -1 is copied too; the field keeps
    // its default only when the call itself fails.
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &facts.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        facts.contentLength = length;
    facts.rangeStart = m_rangeStart;
    facts.rangeTotal = m_rangeTotal;
    return facts;
}

std::string Transfer::Validator() const
{
    // A weak ETag (starting "W/", any case) is skipped in favour of Last-Modified, which may
    // itself be empty.
    if (!m_etag.empty() && !StartsWithNoCase(m_etag, "W/"))
        return m_etag;
    return m_lastModified;
}

std::string Transfer::EffectiveUrl() const
{
    char* url = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : std::string();
}

void Transfer::ParseHeader(const std::string& line)
{
    // Each response of a redirect chain brings its own headers: only the last one counts.
    if (StartsWithNoCase(line, "HTTP/")) {
        m_rangeStart = m_rangeTotal = -1;
        m_etag.clear();
        m_lastModified.clear();
        return;
    }
    // Lines without a colon, such as the blank line that ends the headers, change nothing.
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = line.substr(0, colon);
    const std::string value = Trimmed(line.substr(colon + 1));
    if (_stricmp(name.c_str(), "Content-Range") == 0 && StartsWithNoCase(value, "bytes ")) {
        // "bytes first-last/total" or "bytes first-last/*"
        const char* text = value.c_str() + 6;
        char* rest = nullptr;
        const long long first = std::strtoll(text, &rest, 10);
        const char* slash = std::strchr(text, '/');
        if (rest != text && *rest == '-' && slash) {
            m_rangeStart = first;
            m_rangeTotal = slash[1] == '*' ? -1 : std::strtoll(slash + 1, nullptr, 10);
        }
    } else if (_stricmp(name.c_str(), "ETag") == 0) {
        m_etag = value;
    } else if (_stricmp(name.c_str(), "Last-Modified") == 0) {
        m_lastModified = value;
    }
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    // The header data is not null-terminated, so its length comes from size * count. Returning the
    // full count tells libcurl the line was taken; any other count would abort the transfer.
    static_cast<Transfer*>(self)->ParseHeader(std::string(data, size * count));
    return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    Transfer* transfer = static_cast<Transfer*>(self);
    // The task's return value goes straight back to libcurl; a count different from the bytes
    // given makes libcurl stop the transfer with a write error.
    return transfer->m_task.OnBody(*transfer, data, size * count);
}
