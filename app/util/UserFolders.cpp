/*
 * Resolves the desktop, documents and favourites folders either below a profile folder named by an
 * environment variable, once AllowUserFolderOverride has set the process-wide atomic flag, or
 * otherwise through SHGetFolderPathW; the flag is never cleared here, so it must be set before the
 * lookups it should steer.
 */
#include "app/util/UserFolders.h"
#include <shlobj.h>
#include <atomic>

namespace {
std::atomic<bool> g_allowed{false};

// Null for any folder other than these three, which sends the caller straight to the shell.
LPCWSTR ProfileSubfolder(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOPDIRECTORY: return L"Desktop";
    case CSIDL_PERSONAL: return L"Documents";
    case CSIDL_FAVORITES: return L"Favorites";
    }
    return nullptr;
}
}  // namespace

void AllowUserFolderOverride()
{
    g_allowed = true;
}

BOOL GetUserFolderPath(int csidl, CString& path)
{
    wchar_t folder[MAX_PATH] = {};
    if (g_allowed && ProfileSubfolder(csidl)) {
        const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_USER_PROFILE", folder, MAX_PATH);
        // The length is 0 when the variable is unset, and MAX_PATH or more (the size needed) when
        // it does not fit; both fall through to the shell.
        if (length > 0 && length < MAX_PATH) {
            path = CString(folder) + L"\\" + ProfileSubfolder(csidl);
            return TRUE;
        }
    }
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return FALSE;
    path = folder;
    return TRUE;
}
