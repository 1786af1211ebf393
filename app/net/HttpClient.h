#pragma once
// The program's small web requests through libcurl: a GET into memory or a file, a HEAD that
// follows redirections to a link's final address, and the resolution of a network-disk share
// link into a direct download address. HTTPS always verifies the certificate and the host name;
// a request that starts on https follows redirections on https only (a short link of a file
// whose MD5 is checked excepted, see GetRedirectedUrl).
#include <windows.h>
#include <cstddef>
#include <string>
#include "classlib/CString.h"

// The result of a GET.
struct HttpPage {
    std::string body;           // as received, bytes unchanged
    std::string effectiveUrl;   // the last address after redirections
};

// What the resolution of one share link gathers.
struct SharePageInfo {
    std::string surl;           // short id of the share, from the share page
    std::string nid;            // file id, from the share page
    std::string token;          // download permit token, from the share page
    std::string pageUrl;        // effective address of the share page
    std::string downloadUrl;    // direct address from the service's reply
};

// CA certificates (PEM, one or more) trusted beside Windows' certificate store; start-up passes
// the resource pack's "res/cacert.pem". An empty text leaves Windows' store alone; a text with no
// readable certificate makes https requests fail rather than trust less. Requests made afterwards
// use the new set.
void SetHttpTrustedCaPem(const std::string& pem);

// Limits that keep a silent or trickling server from holding a worker thread for ever.
struct HttpTimeouts {
    long connectSeconds;
    long lowSpeedBytesPerSecond;   // a transfer slower than this ...
    long lowSpeedSeconds;          // ... for this long is given up
    long totalSeconds;             // the whole of one request
};
HttpTimeouts DefaultHttpTimeouts();   // 15 s, below 1 byte/s for 30 s, 120 s
void SetHttpTimeouts(const HttpTimeouts& timeouts);

// Replies kept in memory (configuration, share page and service, version check) are far
// smaller; anything longer fails the request, so no server can fill the memory.
const size_t kMaxHttpReplyBytes = 16u << 20;

// Any HTTP status counts as success: a server's error page is a body like any other. False,
// with a log line, when the request fails or the reply exceeds kMaxHttpReplyBytes. At most ten
// redirections are followed.
bool HttpGetToString(const char* url, HttpPage& page);
// GET, then the body replaces the file. False, with no file left behind, when the request or
// the writing fails; a failed request leaves an existing file as it was.
bool DownloadUrlToFile(const CString& url, const CString& path);
// HEAD, following redirections; result is the final address (left unchanged on failure). An
// https address may end on http only with plainRedirectAllowed, which a caller sets for a
// catalogue file whose MD5 is checked after the download.
bool GetRedirectedUrl(const CString& url, CString& result, bool plainRedirectAllowed = false);
// The direct download address of a share link: share page, then the service's form POST. Only
// an http or https address counts as resolved.
bool ResolveShareLink(const CString& shareUrl, CString& result);

// The two steps of ResolveShareLink. ParseSharePage fills surl, token, nid and pageUrl.
bool ParseSharePage(const HttpPage& page, SharePageInfo& info);
// POSTs to the download interface, the values as the page gave them; true once the reply
// arrived, whether or not it held an address (downloadUrl stays empty then). False before any
// request when pageUrl lacks "lk/" followed by surl, or when a value holds "&", "=" or a
// control character (which the raw form cannot carry).
bool RequestShareDownloadUrl(SharePageInfo& info, HttpPage& reply);

// libcurl write callback: appends to the std::string given as write data.
size_t CurlWriteToString(char* data, size_t size, size_t count, void* text);
