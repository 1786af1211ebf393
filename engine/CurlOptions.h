#pragma once
// The options every request of the engine shares: redirects, protocols, certificate checks,
// under the same rules as the program's own HTTPS requests.
#include <curl/curl.h>
#include <string>
#include "engine/EngineSettings.h"

// Sets the URL too: which redirects are allowed depends on it.
void ApplyConnectionOptions(CURL* easy, const std::string& url, const ConnectionSettings& settings);

// The link as a request line needs it: UTF-8, with blanks and non-ASCII bytes percent-encoded.
std::string RequestUrlFromWide(const wchar_t* url);
std::string Utf8FromWide(const std::wstring& text);
