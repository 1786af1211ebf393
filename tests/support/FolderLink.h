#pragma once
// Folder links such as a user's profile may hold (a link back to its own folder). On Windows a
// folder link; under Wine a Unix symbolic link made by the host's ln, which Wine lists as a
// folder. Windows calls under Wine see through such a link and cannot take it away, so the
// host's rm removes it again. A host program gives Wine no process to wait for: the helpers
// wait for the link to come or go.
#include <windows.h>
#include <string>
#include <vector>
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"

namespace folderlink {

using UnixFileNameFn = char*(__cdecl*)(LPCWSTR);
using DosFileNameFn = WCHAR*(__cdecl*)(LPCSTR);

inline bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

inline std::wstring HostPath(const std::wstring& windowsPath)
{
    auto convert = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = convert ? convert(windowsPath.c_str()) : nullptr;
    if (!unixPath)
        return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, nullptr, 0);
    std::wstring result(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        ::MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, &result[0], length);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

inline std::wstring HostTool(const char* unixPath)
{
    auto convert = reinterpret_cast<DosFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* dosPath = convert ? convert(unixPath) : nullptr;
    if (!dosPath)
        return std::wstring();
    std::wstring result = dosPath;
    ::HeapFree(::GetProcessHeap(), 0, dosPath);
    return result;
}

inline bool RunHost(const char* tool, const std::vector<std::wstring>& arguments)
{
    std::wstring commandLine = L"\"" + HostTool(tool) + L"\"";
    for (const std::wstring& argument : arguments)
        commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hThread)
        ::CloseHandle(process.hThread);
    if (process.hProcess)
        ::CloseHandle(process.hProcess);
    return true;
}

inline bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool WaitUntil(bool wanted, const std::wstring& path)
{
    return waiting::WaitFor([&] { return Exists(path) == wanted; }, 10000,
                            (wanted ? "the link to come: " : "the link to go: ") + testtext::Utf8(path),
                            25);
}

// A link at link (whose folder exists) to target, a path relative to that folder ("." for the
// folder itself). False when none could be made here.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target)
{
    if (UnderWine()) {
        std::wstring hostTarget = target;
        for (wchar_t& c : hostTarget)
            c = c == L'\\' ? L'/' : c;
        const size_t slash = link.rfind(L'\\');
        const std::wstring hostLink = HostPath(link.substr(0, slash)) + L"/" + link.substr(slash + 1);
        return RunHost("/bin/ln", {L"-s", hostTarget, hostLink}) && WaitUntil(true, link);
    }
    // Folder links came with Vista; the program's headers are XP's.
    using CreateLinkFunction = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    const auto createLink = reinterpret_cast<CreateLinkFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    const DWORD kDirectoryLink = 0x1;   // SYMBOLIC_LINK_FLAG_DIRECTORY
    return createLink && createLink(link.c_str(), target.c_str(), kDirectoryLink);
}

inline bool RemoveFolderLink(const std::wstring& link)
{
    if (UnderWine())
        return RunHost("/bin/rm", {L"-f", HostPath(link)}) && WaitUntil(false, link);
    return ::RemoveDirectoryW(link.c_str()) != FALSE;
}

// Links made for one test, removed at its end (before its scratch folder goes).
class Links {
public:
    Links() = default;
    ~Links()
    {
        for (const std::wstring& link : m_links)
            RemoveFolderLink(link);
    }
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

    bool Make(const std::wstring& link, const std::wstring& target)
    {
        if (!MakeFolderLink(link, target))
            return false;
        m_links.push_back(link);
        return true;
    }

private:
    std::vector<std::wstring> m_links;
};

}  // namespace folderlink
