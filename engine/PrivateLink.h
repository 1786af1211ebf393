#pragma once
// Links of the form "thunder://" + base64("AA" + link + "ZZ"), which download pages hand out
// in place of the plain link.
#include <string>

// The plain link, or an empty text when the text is not such a link.
std::wstring DecodePrivateLink(const std::wstring& privateLink);
