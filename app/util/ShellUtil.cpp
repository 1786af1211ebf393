// Browser launch. Only web links go out: the shell would just as gladly run a program path or
// open a local file, and the links come from the server configuration.
#include "app/util/ShellUtil.h"
#include <shellapi.h>
#include <cwctype>
#include <cwchar>
#include <string>
#include <vector>

namespace {
bool StartsWithNoCase(LPCWSTR text, LPCWSTR prefix)
{
    // The prefixes are ASCII: the C run-time's comparison is exact for them, and exists on XP.
    return _wcsnicmp(text, prefix, std::wcslen(prefix)) == 0;
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// A scheme is a letter, then letters, digits, "+", "-" or ".", then ":"; a colon followed by a
// digit is a port ("www.example.com:8080"), not the end of a scheme. A drive ("C:\") counts as
// a scheme, so a path is never taken for a host name.
bool HasScheme(LPCWSTR url)
{
    if (!IsAsciiLetter(url[0]))
        return false;
    const wchar_t* c = url + 1;
    while (IsAsciiLetter(*c) || (*c >= L'0' && *c <= L'9') || *c == L'+' || *c == L'-' || *c == L'.')
        ++c;
    return *c == L':' && !(c[1] >= L'0' && c[1] <= L'9');
}

std::string ToThreadAnsi(const CString& text)
{
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), &bytes[0], length, nullptr, nullptr);
    return bytes;
}
}  // namespace

bool IsBrowsableLink(LPCWSTR url)
{
    if (!url || !(StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://")))
        return false;
    for (const wchar_t* c = url; *c; ++c) {
        if (*c == L'"' || *c < 0x20 || *c == 0x7F)
            return false;
    }
    return true;
}

CString BuildBrowserCommandLine(LPCWSTR openCommand, LPCWSTR url)
{
    CString command(openCommand ? openCommand : L"");
    const int quoted = command.Find(L"\"%1\"");
    const int plain = command.Find(L"%1");
    if (quoted >= 0)
        command = command.Left(quoted);
    else if (plain >= 0)
        command = command.Left(plain);
    command += L" \"";
    command += url ? url : L"";
    command += L"\"";
    return command;
}

LONG RegQueryClassesRootDefault(LPCWSTR subKey, CString& value)
{
    value.Empty();
    HKEY key = nullptr;
    const LONG opened = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey, 0, KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return opened;
    DWORD type = 0;
    DWORD size = 0;
    LONG result = ::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        result = ERROR_INVALID_DATA;
    if (result == ERROR_SUCCESS) {
        // Room for a terminator that the stored value may lack.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        result = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
        if (result == ERROR_SUCCESS)
            value = text.data();
    }
    ::RegCloseKey(key);
    return result;
}

CString BrowserLinkFor(LPCWSTR url)
{
    if (!url || !*url)
        return CString();
    CString link(url);
    // "www.example.com" as people write it; a path (\\server, /x) is no host name.
    if (!HasScheme(url) && url[0] != L'\\' && url[0] != L'/')
        link = L"http://" + link;
    return IsBrowsableLink(link) ? link : CString();
}

INT_PTR OpenUrlInBrowser(LPCWSTR requested)
{
    const CString link = BrowserLinkFor(requested);
    if (link.IsEmpty())
        return SE_ERR_ACCESSDENIED;
    LPCWSTR url = link;
    const INT_PTR shellResult =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
    if (shellResult > 32)
        return shellResult;

    CString fileType;
    if (RegQueryClassesRootDefault(L".htm", fileType) != ERROR_SUCCESS)
        return shellResult;
    CString openCommand;
    if (RegQueryClassesRootDefault(fileType + L"\\shell\\open\\command", openCommand) != ERROR_SUCCESS)
        return shellResult;
    const std::string commandLine = ToThreadAnsi(BuildBrowserCommandLine(openCommand, url));
    return static_cast<INT_PTR>(::WinExec(commandLine.c_str(), SW_SHOWNORMAL));
}
