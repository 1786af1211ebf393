#pragma once
// UTF-8 and UTF-16 text for the tests: file contents, journals and failure messages (a failed
// comparison then prints the Chinese text itself).
#include <windows.h>
#include <string>
#include <vector>

namespace testtext {

inline std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr,
                              nullptr);
    return bytes;
}

inline std::vector<std::string> Utf8(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    for (const std::wstring& text : texts)
        result.push_back(Utf8(text));
    return result;
}

inline std::wstring FromUtf8(const std::string& bytes)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length > 0 ? length : 0, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return text;
}

}  // namespace testtext
