// Letters as links in the Wine prefix's "dosdevices" folder, made with the host's ln and rm
// (Wine starts a Unix program given by its Z: path).
#include "disk/WineDriveLinks.h"
#include <cwctype>
#include <vector>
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

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// Runs a host shell script with its arguments ($1, $2, ...) and returns once it ended. Wine
// starts a Unix program without a process to wait for, so the script's last act is to make a
// file of its own, which is awaited: two scripts of one caller never run out of order.
bool RunHostScript(const std::wstring& script, const std::vector<std::wstring>& arguments)
{
    wchar_t temp[MAX_PATH] = {}, done[MAX_PATH] = {};
    if (!::GetTempPathW(MAX_PATH, temp) || !::GetTempFileNameW(temp, L"lnk", 0, done) || !::DeleteFileW(done))
        return false;
    const std::wstring doneOnHost = UnixPathOf(done);
    if (doneOnHost.empty())
        return false;
    std::wstring line = L"Z:\\bin\\sh -c \"" + script + L"; : > \\\"$0\\\"\" " + Quoted(doneOnHost);
    for (const std::wstring& argument : arguments)
        line += L" " + Quoted(argument);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process))
        return false;
    // Wine gives no process handle for a Unix program, and the thread handle it leaves then is not
    // one made for this call: closing it would close another thread's handle of this process.
    if (process.hProcess) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // A loaded machine may take a while to run it; a script that never ends is a failure.
    for (int i = 0; i < 1500; ++i) {
        if (::GetFileAttributesW(done) != INVALID_FILE_ATTRIBUTES) {
            ::DeleteFileW(done);
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

// Wine gives a file's inode as its index: two paths with the same index lead to the same
// folder, whichever drive letter or link they go through.
bool FolderIndex(LPCWSTR path, ULONGLONG& index)
{
    const HANDLE folder = ::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    const BOOL read = ::GetFileInformationByHandle(folder, &information);
    ::CloseHandle(folder);
    index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return read != FALSE;
}

bool LeadsTo(wchar_t letter, LPCWSTR folder)
{
    const wchar_t root[] = {letter, L':', L'\\', 0};
    ULONGLONG atLetter = 0, atFolder = 0;
    return FolderIndex(root, atLetter) && FolderIndex(folder, atFolder) && atLetter == atFolder;
}

bool ValidLetter(LPCWSTR letter, wchar_t& upper)
{
    if (!letter || !std::iswalpha(letter[0]) || letter[1] != L':' || letter[0] > 0x7F)
        return false;
    upper = static_cast<wchar_t>(std::towupper(letter[0]));
    return upper != L'C' && upper != L'Z' && upper != L'A' && upper != L'B';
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
    // Made beside the letter and renamed onto it: a reader sees the old target or the new one,
    // never no letter at all.
    return RunHostScript(L"ln -sfn \\\"$1\\\" \\\"$2.$$\\\" && mv -Tf \\\"$2.$$\\\" \\\"$2\\\"", {target, link}) &&
           LeadsTo(upper, folder);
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
    return RunHostScript(L"rm -f \\\"$1\\\"", {link}) && !LeadsSomewhere(upper);
}
