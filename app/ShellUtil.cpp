// Browser launch. Only web links go out: the shell would just as gladly run a program path or
// open a local file, and the links come from the server configuration.
#include "app/ShellUtil.h"
#include <shellapi.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {
bool StartsWithNoCase(LPCWSTR text, LPCWSTR prefix)
{
    // The prefixes are ASCII: the C run-time's comparison is exact for them, and exists on XP.
    return _wcsnicmp(text, prefix, std::wcslen(prefix)) == 0;
}

// WinExec needs the command as ANSI text in the thread's code page; the first call sizes it, and a
// failed conversion gives an empty string.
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
    // A double quote would close the quoted argument that BuildBrowserCommandLine wraps around the
    // url, and control characters could break the command line, so either one refuses the link.
    for (const wchar_t* c = url; *c; ++c) {
        if (*c == L'"' || *c < 0x20 || *c == 0x7F)
            return false;
    }
    return true;
}

CString BuildBrowserCommandLine(LPCWSTR openCommand, LPCWSTR url)
{
    CString command(openCommand ? openCommand : L"");
    // The quoted placeholder is tried first so its quotes go too: 'b.exe "%1"' is cut to 'b.exe '
    // and ends as 'b.exe  "url"'; with no placeholder the url follows the whole command.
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
    // This call asks only for the size in bytes; a value that is not a string counts as
    // ERROR_INVALID_DATA.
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

INT_PTR OpenUrlInBrowser(LPCWSTR url)
{
    if (!IsBrowsableLink(url))
        return SE_ERR_ACCESSDENIED;
    const INT_PTR shellResult =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
    // Above 32 means the shell started something; a lower value is an error code, returned as it
    // is when the registry fallback cannot be used.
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
