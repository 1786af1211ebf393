#include "app/net/HttpClient.h"
#include <curl/curl.h>
#include <json/json.h>
#include <exception>
#include <mutex>
#include "app/MyLog.h"

namespace {

const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:25.0) Gecko/20100101 Firefox/25.0";
// As many as the download engine follows; a loop then fails in a moment, not at the time-out.
const long kMaxRedirections = 10;

// Set at start-up and by tests; copied per request, so a change never meets a request halfway.
std::mutex g_settingsLock;
const HttpTimeouts kDefaultTimeouts = {15, 1, 30, 120};
std::string g_trustedCaPem;
HttpTimeouts g_timeouts = kDefaultTimeouts;

// libcurl's global set-up is not thread-safe and is meant to run once per process; the worker
// threads that make requests may overlap, so it runs here once and is never undone.
void InitCurlOnce()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_ALL);
    (void)initialised;
}

class CurlEasy {
public:
    CurlEasy() : m_handle((InitCurlOnce(), curl_easy_init())) {}
    ~CurlEasy()
    {
        if (m_handle)
            curl_easy_cleanup(m_handle);
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* Handle() const { return m_handle; }

private:
    CURL* m_handle;
};

class CurlHeaderList {
public:
    CurlHeaderList() : m_list(nullptr) {}
    ~CurlHeaderList() { curl_slist_free_all(m_list); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    bool Append(const std::string& line)
    {
        curl_slist* longer = curl_slist_append(m_list, line.c_str());
        if (!longer)
            return false;
        m_list = longer;
        return true;
    }
    curl_slist* List() const { return m_list; }

private:
    curl_slist* m_list;
};

bool StartsWithHttps(const char* url)
{
    return _strnicmp(url, "https:", 6) == 0;
}

enum class Redirections { KeepSecure, PlainAllowed };

// Verification, protocols and time limits shared by every request; false when libcurl refuses
// one of them, so no request goes out with weaker settings than these.
bool SetCommonOptions(CURL* curl, const char* url, Redirections redirections = Redirections::KeepSecure)
{
    std::string caPem;
    HttpTimeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        caPem = g_trustedCaPem;
        timeouts = g_timeouts;
    }
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, url) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // A request that began secure must not end on a plain address, unless what arrives is checked
    // against a digest afterwards.
    const bool secureOnly = StartsWithHttps(url) && redirections == Redirections::KeepSecure;
    ok = ok && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secureOnly ? "https" : "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirections) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)) == CURLE_OK;
    if (ok && !caPem.empty()) {
        curl_blob blob;
        blob.data = const_cast<char*>(caPem.data());
        blob.len = caPem.size();
        blob.flags = CURL_BLOB_COPY;
        ok = curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedBytesPerSecond) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeouts.totalSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    return ok;
}

// Where a reply kept in memory goes: the body, up to kMaxHttpReplyBytes.
struct ReplySink {
    std::string* body;
    bool tooLarge;
};

size_t WriteCappedReply(char* data, size_t size, size_t count, void* target)
{
    ReplySink* sink = static_cast<ReplySink*>(target);
    const size_t bytes = size * count;
    if (!data || bytes > kMaxHttpReplyBytes - sink->body->size()) {
        sink->tooLarge = true;
        return 0;   // libcurl ends the transfer
    }
    try {
        sink->body->append(data, bytes);
    } catch (const std::exception&) {
        sink->tooLarge = true;   // nothing may unwind through libcurl's frames
        return 0;
    }
    return bytes;
}

void SetReplySink(CURL* curl, ReplySink& sink)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCappedReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // An announced length over the limit ends the request before the body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxHttpReplyBytes));
}

// Runs the request; a failure is logged with its reason (addresses are deployment data and are
// left out: callers name the address by its place).
bool Perform(CURL* curl, const char* what, const ReplySink* sink = nullptr)
{
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        return true;
    if ((sink && sink->tooLarge) || result == CURLE_FILESIZE_EXCEEDED)
        g_MyLog.Log(1, L"HTTP: %hs refused: the reply is larger than %lu bytes", what,
                    static_cast<unsigned long>(kMaxHttpReplyBytes));
    else
        g_MyLog.Log(1, L"HTTP: %hs failed: %hs", what, curl_easy_strerror(result));
    return false;
}

std::string EffectiveUrl(CURL* curl)
{
    char* url = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return std::string();
    return url;
}

// The whole body or no file: a file cut short by a full disk must not pass for the download.
bool WriteWholeFile(const CString& path, const std::string& bytes)
{
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    size_t offset = 0;
    while (ok && offset < bytes.size()) {
        DWORD written = 0;
        ok = ::WriteFile(file, bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset), &written, nullptr) &&
             written > 0;
        offset += written;
    }
    ok = ::CloseHandle(file) && ok;
    if (!ok)
        ::DeleteFileW(path);
    return ok;
}

// The first value that follows prefix up to the next quote and is not empty, as the search
// prefix + "([^q]+)q" finds it. Written out because std::regex recurses once per character
// and overflows the stack on a value some thousands of characters long.
bool FindQuotedValue(const std::string& text, const std::string& prefix, char quote, std::string& value)
{
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const size_t first = at + prefix.size();
        const size_t end = text.find(quote, first);
        if (end == std::string::npos)
            return false;   // no quote is left for any later occurrence either
        if (end > first) {
            value.assign(text, first, end - first);
            return true;
        }
    }
    return false;
}

// The service reads the form as it stands: a value that holds a separator of the form or of
// the request (or any control character) would change what is sent, so it is not sent at all.
bool IsSafeFormValue(const std::string& value)
{
    for (unsigned char c : value) {
        if (c == '&' || c == '=' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool IsWebLink(const std::string& url)
{
    return _strnicmp(url.c_str(), "http://", 7) == 0 || _strnicmp(url.c_str(), "https://", 8) == 0;
}

// The string at data.downloadurl of a JSON reply, or empty.
std::string DownloadUrlFromReply(const std::string& body)
{
    Json::Value root;
    try {
        Json::Reader reader;
        if (!reader.parse(body, root, false) || !root.isObject())
            return std::string();
    } catch (const std::exception&) {
        return std::string();   // the reader throws on nesting too deep to follow
    }
    const Json::Value& data = root["data"];
    if (!data.isObject())
        return std::string();
    const Json::Value& url = data["downloadurl"];
    return url.isString() ? url.asString() : std::string();
}

}  // namespace

void SetHttpTrustedCaPem(const std::string& pem)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_trustedCaPem = pem;
}

HttpTimeouts DefaultHttpTimeouts()
{
    return kDefaultTimeouts;
}

void SetHttpTimeouts(const HttpTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_timeouts = timeouts;
}

size_t CurlWriteToString(char* data, size_t size, size_t count, void* text)
{
    if (!data || !text)
        return 0;
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

bool HttpGetToString(const char* url, HttpPage& page)
{
    page.body.clear();
    CurlEasy curl;
    if (!curl.Handle() || !SetCommonOptions(curl.Handle(), url))
        return false;
    ReplySink sink = {&page.body, false};
    curl_easy_setopt(curl.Handle(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.Handle(), CURLOPT_USERAGENT, kUserAgent);
    SetReplySink(curl.Handle(), sink);
    if (!Perform(curl.Handle(), "GET", &sink)) {
        page.body.clear();
        page.body.shrink_to_fit();
        return false;
    }
    page.effectiveUrl = EffectiveUrl(curl.Handle());
    return true;
}

bool DownloadUrlToFile(const CString& url, const CString& path)
{
    const CStringA narrowUrl(url);
    HttpPage page;
    if (!HttpGetToString(narrowUrl, page))
        return false;
    return WriteWholeFile(path, page.body);
}

bool GetRedirectedUrl(const CString& url, CString& result, bool plainRedirectAllowed)
{
    const CStringA narrowUrl(url);
    CurlEasy curl;
    if (!curl.Handle() ||
        !SetCommonOptions(curl.Handle(), narrowUrl,
                          plainRedirectAllowed ? Redirections::PlainAllowed : Redirections::KeepSecure))
        return false;
    curl_easy_setopt(curl.Handle(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.Handle(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.Handle(), CURLOPT_USERAGENT, kUserAgent);
    if (!Perform(curl.Handle(), "HEAD"))
        return false;
    // The final address as it is: a secure address stays secure.
    result = CString(EffectiveUrl(curl.Handle()).c_str());
    return true;
}

bool ParseSharePage(const HttpPage& page, SharePageInfo& info)
{
    info.pageUrl = page.effectiveUrl;
    return FindQuotedValue(page.body, "surl : '", '\'', info.surl) &&
           FindQuotedValue(page.body, "download_permit_token: '", '\'', info.token) &&
           FindQuotedValue(page.body, "\"nid\": \"", '"', info.nid);
}

bool RequestShareDownloadUrl(SharePageInfo& info, HttpPage& reply)
{
    std::string postUrl = info.pageUrl;
    const std::string shareMark = "lk/" + info.surl;
    const size_t markAt = postUrl.find(shareMark);
    if (markAt == std::string::npos)
        return false;
    postUrl.replace(markAt, shareMark.size(), "share/downloadfile");
    if (!IsSafeFormValue(info.surl) || !IsSafeFormValue(info.nid) || !IsSafeFormValue(info.token)) {
        g_MyLog.Log(1, L"Share link: the share page gave a value that cannot be sent in the form (\"&\", \"=\" "
                       L"or a control character); not resolved");
        return false;
    }

    reply.body.clear();
    CurlEasy curl;
    if (!curl.Handle() || !SetCommonOptions(curl.Handle(), postUrl.c_str()))
        return false;
    const std::string form = "shorturl=" + info.surl + "&nid=" + info.nid + "&download_permit_token=" + info.token;
    CurlHeaderList headers;
    if (!headers.Append("Referer:" + info.pageUrl))
        return false;
    ReplySink sink = {&reply.body, false};
    curl_easy_setopt(curl.Handle(), CURLOPT_HTTPHEADER, headers.List());
    curl_easy_setopt(curl.Handle(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl.Handle(), CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl.Handle(), CURLOPT_POST, 1L);
    SetReplySink(curl.Handle(), sink);
    if (!Perform(curl.Handle(), "share POST", &sink)) {
        reply.body.clear();
        return false;
    }
    reply.effectiveUrl = EffectiveUrl(curl.Handle());
    info.downloadUrl = DownloadUrlFromReply(reply.body);
    return true;
}

bool ResolveShareLink(const CString& shareUrl, CString& result)
{
    const CStringA narrowUrl(shareUrl);
    HttpPage page;
    SharePageInfo info;
    HttpPage reply;
    if (!HttpGetToString(narrowUrl, page) || !ParseSharePage(page, info) || !RequestShareDownloadUrl(info, reply) ||
        info.downloadUrl.empty())
        return false;
    // The address goes to the download engine: a web link or nothing.
    if (!IsWebLink(info.downloadUrl)) {
        g_MyLog.Log(1, L"Share link: the service answered with an address that is not http or https; not resolved");
        return false;
    }
    result = CString(info.downloadUrl.c_str());
    return true;
}
