// Shortcuts to the program's copy in the download folder, on the desktop and in the Start menu.
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include "app/config/DownloadDirInfo.h"
#include "app/util/FileUtil.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"

namespace {
const wchar_t kShortcutDescription[] = L"一键重装/U盘启动 无需电脑技术,小白在家也可自己完成安装,三步到位,安全简单!";

// The program has no console; these lines are for whoever runs it from one.
void PrintMessage(LPCWSTR message)
{
    wprintf(L"%ls\n", message);
}
}  // namespace

ShortcutLinkHelper::ShortcutLinkHelper() : linkPath(new wchar_t[PathUnits]())
{
    // A thread that already chose another apartment keeps it; then there is nothing to undo.
    m_bComInitialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

ShortcutLinkHelper::~ShortcutLinkHelper()
{
    if (m_bComInitialised)
        ::CoUninitialize();
    delete[] linkPath;
}

int SlashesToBackslashes(LPCWSTR source, wchar_t* destination)
{
    int turned = 0;
    for (; *source; ++source, ++destination) {
        if (*source == L'/') {
            *destination = L'\\';
            ++turned;
        } else {
            *destination = *source;
        }
    }
    *destination = 0;
    return turned;
}

BOOL CreateLinkDirectory(LPCWSTR folder)
{
    std::wstring path = folder ? folder : L"";
    if (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    struct _stat64i32 status;
    if (_wstat64i32(path.c_str(), &status) == 0) {
        if (status.st_mode & _S_IFREG) {
            PrintMessage(L"linkdirpath points to a path that is existing and not a directory");
            return FALSE;
        }
        return TRUE;
    }
    std::wstring converted(path.size() + 1, L'\0');
    SlashesToBackslashes(path.c_str(), &converted[0]);
    if (::SHCreateDirectoryExW(nullptr, converted.c_str(), nullptr) != ERROR_SUCCESS) {
        PrintMessage(L"error occurred while trying to create the linkdirpath");
        return FALSE;
    }
    return TRUE;
}

BOOL CreateLink(ShortcutLinkHelper& helper, LPCWSTR target, LPCWSTR folder, LPCWSTR name)
{
    if (!::PathFileExistsW(target)) {
        PrintMessage(L"Path not found");
        return FALSE;
    }
    // XP's msvcrt.dll lacks the checked "_s" forms: the plain ones, with the lengths checked here
    // (the folder, a backslash and the terminator; no part of a shorter target overflows MAX_PATH).
    if (wcslen(target) >= MAX_PATH || wcslen(folder) + 2 > ShortcutLinkHelper::PathUnits)
        return FALSE;
    _wmakepath(helper.linkPath, nullptr, folder, nullptr, nullptr);
    CreateLinkDirectory(folder);

    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link)))) {
        PrintMessage(L"CoCreateInstance Error");
        return FALSE;
    }

    wchar_t drive[_MAX_DRIVE] = {};
    wchar_t directory[MAX_PATH] = {};
    wchar_t fileName[MAX_PATH] = {};
    _wsplitpath(target, drive, directory, fileName, nullptr);
    std::wstring workingDirectory = std::wstring(L"\"") + drive + directory + L"\"";

    link->SetPath(target);
    link->SetDescription(kShortcutDescription);
    link->SetHotkey(0);
    link->SetWorkingDirectory(workingDirectory.c_str());

    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        std::wstring path = helper.linkPath;
        if (fileName[0])
            path += name ? name : fileName;
        else if (drive[0])
            path += name ? std::wstring(name) : std::wstring(1, drive[0]);
        const size_t dot = path.rfind(L'.');
        if (dot == std::wstring::npos || path.compare(dot, std::wstring::npos, L".lnk") != 0)
            path += L".lnk";
        wcsncpy(helper.linkPath, path.c_str(), ShortcutLinkHelper::PathUnits - 1);
        helper.linkPath[ShortcutLinkHelper::PathUnits - 1] = 0;
        persist->Save(helper.linkPath, TRUE);
        persist->Release();
    }
    link->Release();
    return TRUE;
}

void CVarnixApp::CreateShortcuts()
{
    const CString copyPath = m_strDownloadDir + L"\\" + m_strExeName;
    CopyFileToPath(m_strExePath, copyPath, FALSE);
    if (m_bShortcutsCreated)
        return;
    const CString name = m_strProductName + L".lnk";
    for (int folderId : {CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU}) {
        wchar_t folder[MAX_PATH] = {};
        // Without the folder the shortcut would land in the current drive's root.
        if (FAILED(::SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0]) {
            g_MyLog.Log(1, L"no shell folder %d for the shortcut", folderId);
            continue;
        }
        ShortcutLinkHelper helper;
        CreateLink(helper, copyPath, folder, name);
    }
    m_bShortcutsCreated = TRUE;
}
