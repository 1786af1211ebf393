// GET, HEAD, file download and share-link resolution against the loopback test server
// (tests/support/http_test_server.py, started by the ctest fixture http_server). The server
// checks the share POST itself (fields, encoding, Referer, no user agent) and logs every
// request, which these tests read back from /__requests.
#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <sstream>
#include <string>
#include "app/net/HttpClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace {

// GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size when 1024
// characters are too few. Both cases give an empty text, which later shows up as an unreadable
// file.
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? value : L"";
}

// The conversion goes through CStringA and so the ANSI code page. It is suited to ASCII addresses
// and messages.
std::string Narrow(const CString& text)
{
    return std::string(CStringA(text).GetString());
}

// The server's listeners (http, https, wronghost, untrusted) and the test CA, read once.
class TestServer {
public:
    // The object is built once, on the first call, and every test shares the same ports and CA
    // text.
    static TestServer& Get()
    {
        static TestServer server;
        return server;
    }
    // Only http, https and the CA are required. A missing wronghost or untrusted listener instead
    // gives port "0" through Url, and requests to it fail.
    bool Ready() const { return m_ports.count("http") && m_ports.count("https") && !m_caPem.empty(); }
    const std::string& Problem() const { return m_problem; }
    const std::string& CaPem() const { return m_caPem; }

    // "http" and the three TLS listeners; path starts with "/".
    std::string Url(const std::string& listener, const std::string& path) const
    {
        const auto port = m_ports.find(listener);
        const std::string scheme = listener == "http" ? "http" : "https";
        return scheme + "://127.0.0.1:" + (port == m_ports.end() ? "0" : port->second) + path;
    }

private:
    // The ports file holds name=value lines. Lines without '=' are skipped, and everything after
    // the first '=' is the port. m_problem is always built, but it is shown only when Ready fails.
    TestServer()
    {
        const std::wstring portsPath = Environment(L"VARNIX_HTTP_TEST_PORTS");
        const std::wstring caPath = Environment(L"VARNIX_TEST_CA");
        std::istringstream lines(scratch::ReadBytes(portsPath));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                m_ports[line.substr(0, equals)] = line.substr(equals + 1);
        }
        m_caPem = scratch::ReadBytes(caPath);
        m_problem = "ports file " + Narrow(portsPath.c_str()) + ", CA " + Narrow(caPath.c_str()) +
                    " (run through ctest, after scripts/setup testca)";
    }
    std::map<std::string, std::string> m_ports;
    std::string m_caPem;
    std::string m_problem;
};

std::string Url(const std::string& listener, const std::string& path)
{
    return TestServer::Get().Url(listener, path);
}

CString WideUrl(const std::string& listener, const std::string& path)
{
    return CString(Url(listener, path).c_str());
}

// Fetching the log goes through the client under test. If that fails, the placeholder makes the
// log assertions fail with readable text.
std::string ServerLog()
{
    HttpPage page;
    return HttpGetToString(Url("http", "/__requests").c_str(), page) ? page.body : "(log unavailable)";
}

// Counts lines that begin with start. compare(0, n, start) is nonzero for shorter lines, so they
// are not counted.
int CountLinesStarting(const std::string& log, const std::string& start)
{
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        count += line.compare(0, start.size(), start) == 0;
    return count;
}

// Differs between runs and tests, so requests of an earlier one against the same server do not count.
std::string UniqueId(const char* tag)
{
    // Process id, tick count and a serial number that rises with each call make each id distinct
    // within a run, and unlikely to repeat across runs.
    static int serial = 0;
    return std::string(tag) + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
           "-" + std::to_string(++serial);
}

bool LogHasLineStarting(const std::string& log, const std::string& start)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

// The latest share POST of that case arrived and the server found nothing wrong with it.
bool SharePostAccepted(const std::string& log, const std::string& shareCase)
{
    const std::string start = "POST /s/" + shareCase + "/share/downloadfile";
    bool accepted = false;
    bool afterPost = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (afterPost && line.compare(0, 10, "  refused:") == 0)
            accepted = false;
        afterPost = line.compare(0, start.size(), start) == 0;
        if (afterPost)
            accepted = true;
    }
    return accepted;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Every test starts with the test CA trusted and default timeouts. A missing server stops the
    // test with the paths that were read.
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::Get().Ready()) << TestServer::Get().Problem();
        SetHttpTrustedCaPem(TestServer::Get().CaPem());
        SetHttpTimeouts(DefaultHttpTimeouts());
    }
    // Resetting both keeps a test that changed the CA or the timeouts from affecting the next one.
    void TearDown() override
    {
        SetHttpTrustedCaPem(std::string());
        SetHttpTimeouts(DefaultHttpTimeouts());
    }
};

TEST_F(HttpClientTest, GetKeepsTheBodyBytesAndTheAddress)
{
    // 1024 bytes, every value 0 to 255 four times, including zero bytes and bytes with the high
    // bit set.
    std::string expected;
    for (int round = 0; round < 4; ++round)
        for (int byte = 0; byte < 256; ++byte)
            expected += static_cast<char>(byte);
    for (const char* listener : {"http", "https"}) {
        HttpPage page;
        // The preset "stale" text shows the body is replaced, not appended to.
        page.body = "stale";
        ASSERT_TRUE(HttpGetToString(Url(listener, "/bytes").c_str(), page)) << listener;
        EXPECT_EQ(expected, page.body) << listener;
        EXPECT_EQ(Url(listener, "/bytes"), page.effectiveUrl) << listener;
    }
}

TEST_F(HttpClientTest, GetFollowsRedirectionsToTheFinalAddress)
{
    HttpPage page;
    // The page is reused across both requests, so each call must overwrite body and effectiveUrl.
    ASSERT_TRUE(HttpGetToString(Url("http", "/redirect/3").c_str(), page));
    EXPECT_EQ("final", page.body);
    EXPECT_EQ(Url("http", "/redirect/0"), page.effectiveUrl);

    // A plain start may end on a secure address.
    ASSERT_TRUE(HttpGetToString(Url("http", "/to-https").c_str(), page));
    EXPECT_EQ("hello from the test server\n", page.body);
    EXPECT_EQ(Url("https", "/hello"), page.effectiveUrl);
}

TEST_F(HttpClientTest, ErrorPageIsSavedLikeAnyBody)
{
    scratch::Folder folder;
    // The existing file is longer than the error page, so any leftover bytes would show that it
    // was not fully replaced.
    const std::wstring path = folder / L"服务器配置.ini";   // a wide path the ANSI code page may not hold
    ASSERT_TRUE(scratch::WriteBytes(path, "an older and longer file that the download replaces"));
    EXPECT_TRUE(DownloadUrlToFile(WideUrl("http", "/missing"), path.c_str()));
    EXPECT_EQ("<html>no such page</html>", scratch::ReadBytes(path));
}

TEST_F(HttpClientTest, FailedDownloadWritesNothing)
{
    scratch::Folder folder;
    const std::wstring kept = folder / L"kept.ini";
    ASSERT_TRUE(scratch::WriteBytes(kept, "previous"));
    // A refused certificate leaves an existing file unchanged and creates no new one. A missing
    // target folder is not created, and the call fails.
    EXPECT_FALSE(DownloadUrlToFile(WideUrl("untrusted", "/hello"), kept.c_str()));
    EXPECT_EQ("previous", scratch::ReadBytes(kept));

    const std::wstring fresh = folder / L"fresh.ini";
    EXPECT_FALSE(DownloadUrlToFile(WideUrl("untrusted", "/hello"), fresh.c_str()));
    EXPECT_FALSE(scratch::Exists(fresh));

    const std::wstring noFolder = folder / L"nowhere\\x.ini";
    EXPECT_FALSE(DownloadUrlToFile(WideUrl("http", "/hello"), noFolder.c_str()));
    EXPECT_FALSE(scratch::Exists(noFolder));
}

// The final address of a short link, learnt with HEAD requests; a secure one stays secure.
TEST_F(HttpClientTest, RedirectedUrlComesFromHeadRequests)
{
    for (const char* listener : {"http", "https"}) {
        // Unique, so requests of an earlier run against the same server do not count.
        const std::string id = std::string("/short?id=") + listener + "-" + std::to_string(::GetCurrentProcessId()) +
                               "-" + std::to_string(::GetTickCount());
        CString result = L"unchanged";
        ASSERT_TRUE(GetRedirectedUrl(WideUrl(listener, id), result)) << listener;
        EXPECT_EQ(Url(listener, "/files/final.iso?from=short"), Narrow(result)) << listener;

        const std::string log = ServerLog();
        EXPECT_TRUE(LogHasLineStarting(log, "HEAD " + id)) << log;
        EXPECT_FALSE(LogHasLineStarting(log, "GET " + id)) << log;
    }

    CString result = L"unchanged";
    // On failure the output CString keeps the value it had.
    EXPECT_FALSE(GetRedirectedUrl(WideUrl("untrusted", "/short"), result));
    EXPECT_EQ(L"unchanged", result);
}

// Certificates are verified and a secure start never ends on a plain address, in every request.
TEST_F(HttpClientTest, RefusedSecureConnections)
{
    const struct {
        const char* name;
        const char* listener;
        const char* path;
    } rows[] = {
        {"certificate of an unknown CA", "untrusted", "/hello"},
        {"certificate for another host name", "wronghost", "/hello"},
        {"redirection from https to http", "https", "/to-http"},
    };
    scratch::Folder folder;
    // Each refused case is tried through all four entry points. A failed GET also leaves the body
    // empty.
    for (const auto& row : rows) {
        HttpPage page;
        EXPECT_FALSE(HttpGetToString(Url(row.listener, row.path).c_str(), page)) << row.name;
        EXPECT_TRUE(page.body.empty()) << row.name;
        CString result;
        EXPECT_FALSE(GetRedirectedUrl(WideUrl(row.listener, row.path), result)) << row.name;
        EXPECT_FALSE(DownloadUrlToFile(WideUrl(row.listener, row.path), (folder / L"x").c_str())) << row.name;
        EXPECT_FALSE(ResolveShareLink(WideUrl(row.listener, row.path), result)) << row.name;
    }
}

TEST_F(HttpClientTest, TestCaIsTrustedOnlyThroughTheSetter)
{
    HttpPage page;
    // With an empty PEM the test CA is no longer trusted, so the https listener's certificate is
    // refused.
    SetHttpTrustedCaPem(std::string());
    EXPECT_FALSE(HttpGetToString(Url("https", "/hello").c_str(), page));
    SetHttpTrustedCaPem(TestServer::Get().CaPem());
    EXPECT_TRUE(HttpGetToString(Url("https", "/hello").c_str(), page));
}

// A server that stops sending is given up after the low-speed time, headers or body alike.
TEST_F(HttpClientTest, StalledServerEndsInFailure)
{
    HttpTimeouts quick = DefaultHttpTimeouts();
    // 100 bytes per second over a 2 s window. Both stall paths must fail in no less than 1.5 s and
    // under 6 s, which allows for GetTickCount's coarse steps and for connection time.
    quick.lowSpeedBytesPerSecond = 100;   // above the stalled body's first bytes, averaged over seconds
    quick.lowSpeedSeconds = 2;
    SetHttpTimeouts(quick);
    for (const char* path : {"/stall-headers", "/stall-body"}) {
        const DWORD start = ::GetTickCount();
        HttpPage page;
        EXPECT_FALSE(HttpGetToString(Url("http", path).c_str(), page)) << path;
        // Unsigned subtraction still gives the right span if the tick count wraps between the two
        // reads.
        const DWORD elapsed = ::GetTickCount() - start;
        EXPECT_GE(elapsed, 1500u) << path;
        EXPECT_LT(elapsed, 6000u) << path;
    }
}

struct ShareCase {
    const char* name;
    const char* listener;
    const char* link;
    // A value in the form the test server uses for its download address.
    const char* expected;   // null: ResolveShareLink gives false
};

const ShareCase kShareLinks[] = {
    {"share page", "http", "/s/ok/lk/1aBcD", "https://dl.example.com/f.iso?sign=x&t=1"},
    {"share page over https", "https", "/s/ok/lk/1aBcD", "https://dl.example.com/f.iso?sign=x&t=1"},
    {"short link redirecting to the share page", "http", "/s/ok/go", "https://dl.example.com/f.iso?sign=x&t=1"},
    // Blanks, "+", "%" and Chinese in the values; the server compares the raw form exactly.
    {"values sent as the page gave them", "http", "/s/raw/go", "http://dl.example.com/raw.iso"},
    {"reply naming a file:// address", "http", "/s/fileurl/lk/file1", nullptr},
    {"data is null", "http", "/s/nulldata/lk/nul1", nullptr},
    {"downloadurl is not a text", "http", "/s/notstring/lk/num1", nullptr},
    {"reply is not JSON", "http", "/s/notjson/lk/txt1", nullptr},
    {"reply nested too deep to read", "http", "/s/deepjson/lk/deep1", nullptr},
};

TEST_F(HttpClientTest, ShareLinksResolveThroughThePost)
{
    for (const ShareCase& row : kShareLinks) {
        CString result = L"unchanged";
        const bool resolved = ResolveShareLink(WideUrl(row.listener, row.link), result);
        // Takes the case name after "/s/". For "/s/ok/lk/1aBcD", find('/', 3) is 5, so substr(3,
        // 2) is "ok".
        const std::string shareCase = std::string(row.link).substr(3, std::string(row.link).find('/', 3) - 3);
        const std::string log = ServerLog();
        // Checked for every row, failing ones included, so every failure comes from the reply and
        // not from a refused POST.
        EXPECT_TRUE(SharePostAccepted(log, shareCase)) << row.name << "\n" << log;
        if (row.expected) {
            EXPECT_TRUE(resolved) << row.name;
            EXPECT_EQ(row.expected, Narrow(result)) << row.name;
        } else {
            EXPECT_FALSE(resolved) << row.name;
            EXPECT_EQ(L"unchanged", result) << row.name;
        }
    }
}

// The raw form cannot carry these values: the resolution fails with a log line and no POST.
TEST_F(HttpClientTest, ShareValuesTheFormCannotCarryAreNotPosted)
{
    // Each case gives a page whose share values hold a character the form cannot carry. The page's
    // GET must be logged but no POST to that case.
    const struct {
        const char* shareCase;
        const char* surl;
    } rows[] = {{"ampersand", "amp1"}, {"equals", "eq1"}, {"linebreak", "lb1"}, {"control", "ctl1"}};
    for (const auto& row : rows) {
        // A fresh capture for each row, so Count sees only this row's log lines.
        LogCapture programLog;
        CString result = L"unchanged";
        const std::string page = std::string("/s/") + row.shareCase + "/lk/" + row.surl;
        EXPECT_FALSE(ResolveShareLink(WideUrl("http", page), result)) << row.shareCase;
        EXPECT_EQ(L"unchanged", result) << row.shareCase;
        EXPECT_EQ(1, programLog.Count("cannot be sent in the form")) << row.shareCase << "\n" << programLog.Text();
        const std::string log = ServerLog();
        EXPECT_TRUE(LogHasLineStarting(log, "GET " + page)) << log;
        EXPECT_FALSE(LogHasLineStarting(log, std::string("POST /s/") + row.shareCase + "/")) << log;
    }
}

TEST_F(HttpClientTest, ShareReplyNamingAnotherSchemeIsLogged)
{
    LogCapture programLog;
    CString result = L"unchanged";
    // Fails without touching result and logs the scheme complaint exactly once.
    EXPECT_FALSE(ResolveShareLink(WideUrl("http", "/s/fileurl/lk/file1"), result));
    EXPECT_EQ(L"unchanged", result);
    EXPECT_EQ(1, programLog.Count("not http or https")) << programLog.Text();
}

// A reply longer than any real one fails the request with a log line, whether its length was
// announced or not; nothing of it is kept.
TEST_F(HttpClientTest, OversizedReplyFailsTheRequest)
{
    scratch::Folder folder;
    // The count is 2 per path because both the GET and the download log the size complaint once
    // each. No body is kept and no file is written.
    for (const char* path : {"/huge", "/huge-chunked"}) {
        LogCapture programLog;
        HttpPage page;
        EXPECT_FALSE(HttpGetToString(Url("http", path).c_str(), page)) << path;
        EXPECT_TRUE(page.body.empty()) << path;
        EXPECT_FALSE(DownloadUrlToFile(WideUrl("http", path), (folder / L"big.ini").c_str())) << path;
        EXPECT_FALSE(scratch::Exists(folder / L"big.ini")) << path;
        EXPECT_EQ(2, programLog.Count("the reply is larger than")) << path << "\n" << programLog.Text();
    }
}

// A redirection loop ends after ten redirections, as in the download engine.
TEST_F(HttpClientTest, RedirectionLoopEndsAfterTenRedirections)
{
    // Separate ids keep the GET and HEAD counts apart. 11 lines means the first request plus ten
    // redirections.
    const std::string getPath = "/loop?id=" + UniqueId("get");
    HttpPage page;
    EXPECT_FALSE(HttpGetToString(Url("http", getPath).c_str(), page));
    const std::string headPath = "/loop?id=" + UniqueId("head");
    CString result = L"unchanged";
    EXPECT_FALSE(GetRedirectedUrl(WideUrl("http", headPath), result));
    EXPECT_EQ(L"unchanged", result);
    const std::string log = ServerLog();
    EXPECT_EQ(11, CountLinesStarting(log, "GET " + getPath));
    EXPECT_EQ(11, CountLinesStarting(log, "HEAD " + headPath));
}

// A catalogue file whose MD5 is checked may come from a plain address that a secure short
// link redirects to; nothing else may.
TEST_F(HttpClientTest, PlainRedirectOnlyWhenTheCallerAllowsIt)
{
    CString result = L"unchanged";
    EXPECT_FALSE(GetRedirectedUrl(WideUrl("https", "/to-http"), result));
    EXPECT_EQ(L"unchanged", result);
    // The third argument allows the https-to-http hop that the two-argument call refuses.
    ASSERT_TRUE(GetRedirectedUrl(WideUrl("https", "/to-http"), result, true));
    EXPECT_EQ(Url("http", "/hello"), Narrow(result));
}

// The server answers the POST with null data. The call still succeeds, clears downloadUrl from
// "stale" and keeps the reply body.
TEST_F(HttpClientTest, PostWithoutAnAddressInTheReplyStillSucceeds)
{
    HttpPage page;
    SharePageInfo info;
    ASSERT_TRUE(HttpGetToString(Url("http", "/s/nulldata/lk/nul1").c_str(), page));
    ASSERT_TRUE(ParseSharePage(page, info));
    info.downloadUrl = "stale";
    HttpPage reply;
    EXPECT_TRUE(RequestShareDownloadUrl(info, reply));
    EXPECT_TRUE(info.downloadUrl.empty());
    EXPECT_EQ("{\"errno\": 0, \"data\": null}", reply.body);
}

TEST_F(HttpClientTest, NoPostWithoutTheShareValuesOrTheirAddress)
{
    CString result;
    // Neither page gives the three share values, so the only request logged for each is its GET.
    EXPECT_FALSE(ResolveShareLink(WideUrl("http", "/s/notoken/lk/nt1"), result));
    EXPECT_FALSE(ResolveShareLink(WideUrl("http", "/plain/ok/page"), result));
    const std::string log = ServerLog();
    EXPECT_TRUE(LogHasLineStarting(log, "GET /s/notoken/lk/nt1")) << log;
    EXPECT_TRUE(LogHasLineStarting(log, "GET /plain/ok/page")) << log;
    EXPECT_FALSE(LogHasLineStarting(log, "POST /s/notoken/")) << log;
    EXPECT_FALSE(LogHasLineStarting(log, "POST /plain/")) << log;
}

// The share page's values, found anywhere in its text.
TEST(ParseSharePageTest, Values)
{
    const std::string longValue(100000, 'v');
    // Rows give the page text and whether surl, download_permit_token and nid are all found. An
    // empty surl is passed over for a later one, and a missing closing quote counts as not found.
    const struct {
        const char* name;
        std::string body;
        bool found;
        const char* surl;
        const char* token;
        const char* nid;
    } rows[] = {
        {"all three", "surl : 'S1', x download_permit_token: 'T1' {\"nid\": \"N1\"}", true, "S1", "T1", "N1"},
        {"any order, across lines", "\"nid\": \"N2\"\ndownload_permit_token: 'T2'\nsurl : 'S2'", true, "S2", "T2",
         "N2"},
        {"an empty value is passed over", "surl : '' surl : 'S3' download_permit_token: 'T3' \"nid\": \"N3\"", true,
         "S3", "T3", "N3"},
        {"no token", "surl : 'S4' \"nid\": \"N4\"", false, nullptr, nullptr, nullptr},
        {"no nid", "surl : 'S5' download_permit_token: 'T5'", false, nullptr, nullptr, nullptr},
        {"nid without its closing quote", "surl : 'S6' download_permit_token: 'T6' \"nid\": \"N6", false, nullptr,
         nullptr, nullptr},
        {"long unterminated value", "surl : '" + longValue, false, nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        HttpPage page;
        page.body = row.body;
        page.effectiveUrl = "http://pan.example/s/lk/S";
        SharePageInfo info;
        EXPECT_EQ(row.found, ParseSharePage(page, info)) << row.name;
        // pageUrl is taken from effectiveUrl even when parsing fails.
        EXPECT_EQ("http://pan.example/s/lk/S", info.pageUrl) << row.name;
        if (row.found) {
            EXPECT_EQ(row.surl, info.surl) << row.name;
            EXPECT_EQ(row.token, info.token) << row.name;
            EXPECT_EQ(row.nid, info.nid) << row.name;
        }
    }

    // A 100000-character surl that is closed is kept whole, unlike the unterminated row above.
    HttpPage page;
    page.body = "surl : '" + longValue + "' download_permit_token: 'T' \"nid\": \"N\"";
    SharePageInfo info;
    ASSERT_TRUE(ParseSharePage(page, info));
    EXPECT_EQ(longValue, info.surl);
}

}  // namespace
