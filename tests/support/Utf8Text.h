#pragma once
// Texts the program shows, as UTF-8 for the tests' messages: a failed comparison then prints
// the Chinese text itself.
#include <windows.h>
#include <string>
#include <vector>

namespace utf8text {

inline std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

inline std::vector<std::string> Utf8(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    for (const std::wstring& text : texts)
        result.push_back(Utf8(text));
    return result;
}

}  // namespace utf8text
