#include "engine/CurlOptions.h"
#include <winsock2.h>
#include <windows.h>
#include <openssl/ssl.h>
#include <cstring>
#include "engine/TlsReadBuffer.h"
#include "engine/TlsTrust.h"

namespace {
const int kSocketReceiveBuffer = 4 * 1024 * 1024;

// Runs for every TLS connection before its handshake.
CURLcode PrepareTls(void* sslContext, void* trust, void (*bufferReads)(const SSL*, int, int))
{
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    if (!UseTlsTrust(*static_cast<TlsTrust*>(trust), context))
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_info_callback(context, bufferReads);
    return CURLE_OK;
}

CURLcode PrepareTlsSmallReads(CURL*, void* sslContext, void* trust)
{
    return PrepareTls(sslContext, trust, &BufferTlsReads);
}

CURLcode PrepareTlsLargeReads(CURL*, void* sslContext, void* trust)
{
    return PrepareTls(sslContext, trust, &BufferLargeTlsReads);
}

// A fixed, large receive window. Left to itself the system sizes it by how fast the reader
// was: one thread reading five fast connections in turn then finds about 250 KB in each, and
// pays a receive call (costly under Wine) for every such piece.
int SetReceiveWindow(void*, curl_socket_t socket, curlsocktype)
{
    const int size = kSocketReceiveBuffer;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    return CURL_SOCKOPT_OK;
}
}  // namespace

void ApplyConnectionOptions(CURL* easy, const std::string& url, const ConnectionSettings& settings)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A link that began secure never ends on a plain address, unless its file is checked against
    // an MD5 afterwards.
    const bool secure = _strnicmp(url.c_str(), "https:", 6) == 0 && !settings.plainRedirectAllowed;
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // No transfer time-outs: a stalled link shows as speed 0 and the caller decides.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // Certificates and host names are checked against Windows' store plus our own CAs, both
    // in the shared store that PrepareTls hands each connection. libcurl's own store cache
    // is off: it would hand a later connection the store of an earlier one.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    // OpenSSL's own TLS 1.3 suites, AES-128 first as browsers ask: as safe, and decrypted
    // about a third faster than AES-256 by 32-bit code.
    curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS,
                     "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION,
                     settings.largeTlsReads ? &PrepareTlsLargeReads : &PrepareTlsSmallReads);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, TlsTrustFor(settings.caPem));
    // libcurl gets the CAs too, though the shared store holds them already: it reuses a
    // kept-alive connection only for a request with the same CAs, not for one trusting less.
    if (!settings.caPem.empty()) {
        curl_blob blob = {const_cast<char*>(settings.caPem.data()), settings.caPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &SetReceiveWindow);
    if (!settings.userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
    if (!settings.proxy.empty())
        curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr,
                              nullptr);
    return utf8;
}

std::string RequestUrlFromWide(const wchar_t* url)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = Utf8FromWide(url);
    std::string encoded;
    for (unsigned char c : utf8) {
        if (c > 0x20 && c < 0x7F) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}
