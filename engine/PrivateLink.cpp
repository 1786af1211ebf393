/*
 * Decodes links that wrap a base64 payload after a fixed scheme. The scheme is matched
 * case-insensitively and trailing slashes are dropped. The payload is base64-decoded and must
 * start with "AA" and end with "ZZ". The text between those markers is read as UTF-8 and, when
 * that is invalid, as code page 936. Any failure yields an empty string.
 */
#include "engine/PrivateLink.h"
#include <windows.h>
#include <cwchar>

namespace {
// Accepts both the standard and the URL-safe alphabet, so '+' and '-' both give 62 and '/' and '_'
// both give 63.
int Base64Value(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c - L'A';
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 26;
    if (c >= L'0' && c <= L'9')
        return c - L'0' + 52;
    if (c == L'+' || c == L'-')
        return 62;
    if (c == L'/' || c == L'_')
        return 63;
    return -1;
}

bool DecodeBase64(const std::wstring& text, std::string& bytes)
{
    unsigned bits = 0;
    int held = 0;
    for (wchar_t c : text) {
        // Decoding stops at the first padding character; any character outside the alphabet
        // rejects the whole text.
        if (c == L'=')
            break;
        const int value = Base64Value(c);
        if (value < 0)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        // Each whole byte is emitted as soon as 8 bits are held: 4 characters (24 bits) give 3
        // bytes, and 6 characters give 4 bytes with 4 bits dropped. High bits shifted out of bits
        // are discarded, because only the low byte above held is read.
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return true;
}

std::wstring WideFromBytes(const std::string& bytes, UINT codePage, DWORD flags)
{
    const int length = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 makes the size query return 0, and empty input does
    // too; both give an empty text, which triggers the fallback.
    if (length <= 0)
        return std::wstring();
    std::wstring text(length, L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return text;
}
}  // namespace

std::wstring DecodePrivateLink(const std::wstring& privateLink)
{
    static const wchar_t kScheme[] = L"thunder://";
    const size_t schemeLength = wcslen(kScheme);
    // The link must be longer than the scheme, so the payload is never empty.
    if (privateLink.size() <= schemeLength || _wcsnicmp(privateLink.c_str(), kScheme, schemeLength) != 0)
        return std::wstring();
    std::wstring payload = privateLink.substr(schemeLength);
    while (!payload.empty() && payload.back() == L'/')
        payload.pop_back();
    std::string bytes;
    // Four bytes is the minimum for both markers; exactly "AAZZ" leaves nothing, which both
    // conversions turn into an empty result.
    if (!DecodeBase64(payload, bytes) || bytes.size() < 4 || bytes.compare(0, 2, "AA") != 0 ||
        bytes.compare(bytes.size() - 2, 2, "ZZ") != 0)
        return std::wstring();
    bytes = bytes.substr(2, bytes.size() - 4);
    // Such links were made on machines with a Chinese code page; UTF-8 ones exist too.
    std::wstring link = WideFromBytes(bytes, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (link.empty())
        link = WideFromBytes(bytes, 936, 0);
    return link;
}
