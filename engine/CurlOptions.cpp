#include "engine/CurlOptions.h"
#include <windows.h>
#include <cstring>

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
    // Certificates and host names are checked against Windows' store plus our own CAs.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    if (!settings.caPem.empty()) {
        curl_blob blob = {const_cast<char*>(settings.caPem.data()), settings.caPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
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
