// Letters as links in the Wine prefix's "dosdevices" folder, made with the host's ln and rm
// (Wine starts a Unix program given by its Z: path).
#include "disk/WineDriveLinks.h"
#include <cwctype>
#include <string>

namespace {
typedef char*(CDECL* UnixFileNameFunc)(LPCWSTR);

std::wstring Widen(const char* text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        ::MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], length);
    return result;
}

// The host path of a Windows path, or empty outside Wine.
std::wstring UnixPathOf(LPCWSTR path)
{
    auto convert = reinterpret_cast<UnixFileNameFunc>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert)
        return std::wstring();
    char* unixPath = convert(path);
    if (!unixPath)
        return std::wstring();
    std::wstring result = Widen(unixPath);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

std::wstring DosDevicesFolder()
{
    wchar_t prefix[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) - 1 < MAX_PATH - 1)
        return std::wstring(prefix) + L"/dosdevices/";
    wchar_t home[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"HOME", home, MAX_PATH) - 1 < MAX_PATH - 1)
        return std::wstring(home) + L"/.wine/dosdevices/";
    return std::wstring();
}

bool LeadsSomewhere(wchar_t letter)
{
    const wchar_t root[] = {letter, L':', L'\\', 0};
    return ::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

bool RunHostCommand(const std::wstring& commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// A host process cannot always be waited for: watch the letter instead.
bool WaitUntil(wchar_t letter, bool leadsSomewhere)
{
    for (int i = 0; i < 250; ++i) {
        if (LeadsSomewhere(letter) == leadsSomewhere)
            return true;
        ::Sleep(20);
    }
    return false;
}

bool ValidLetter(LPCWSTR letter, wchar_t& upper)
{
    if (!letter || !std::iswalpha(letter[0]) || letter[1] != L':' || letter[0] > 0x7F)
        return false;
    upper = static_cast<wchar_t>(std::towupper(letter[0]));
    return upper != L'C' && upper != L'Z' && upper != L'A' && upper != L'B';
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}
}  // namespace

bool LinkDriveLetter(LPCWSTR letter, LPCWSTR folder, bool replace)
{
    wchar_t upper = 0;
    if (!ValidLetter(letter, upper))
        return false;
    if (LeadsSomewhere(upper) && !replace)
        return false;
    const std::wstring target = UnixPathOf(folder);
    const std::wstring links = DosDevicesFolder();
    if (target.empty() || links.empty())
        return false;
    const std::wstring link = links + static_cast<wchar_t>(std::towlower(upper)) + L":";
    if (!RunHostCommand(L"Z:\\bin\\ln -sfn " + Quoted(target) + L" " + Quoted(link)))
        return false;
    return WaitUntil(upper, true);
}

bool UnlinkDriveLetter(LPCWSTR letter)
{
    wchar_t upper = 0;
    if (!ValidLetter(letter, upper))
        return false;
    const std::wstring links = DosDevicesFolder();
    if (links.empty())
        return false;
    const std::wstring link = links + static_cast<wchar_t>(std::towlower(upper)) + L":";
    if (!RunHostCommand(L"Z:\\bin\\rm -f " + Quoted(link)))
        return false;
    return WaitUntil(upper, false);
}
