// The boot.ini entry of the legacy systems: it starts the loader "waldr", which boots the PE
// through a boot manager and store of its own placed in "\boot".
#include <shlwapi.h>
#include "app/util/FileUtil.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "disk/BootEntryTools.h"
#include "disk/DiskManager.h"

namespace {
const DWORD kHiddenSystemReadOnly = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The entry's key names C: whatever letter holds boot.ini: the loader reads it so.
const wchar_t kLoaderKey[] = L"C:\\waldr";
}  // namespace

// With notDefault 0 the loader becomes boot.ini's default after a rollback copy is taken; any
// other value only adds the entry. FALSE comes only from a missing boot.ini or an unplaced waldr,
// since the copies into \boot are not checked.
BOOL CDiskManager::AddBootIniEntry(const CString& root, int notDefault)
{
    const CString bootIni = root + L"\\boot.ini";
    if (!::PathFileExistsW(bootIni)) {
        g_MyLog.Log(1, L"No %s: no boot.ini entry", bootIni.GetString());
        return FALSE;
    }
    const CString loader = root + L"\\waldr";
    // The copy's own result is not used: the presence check that follows decides, so a waldr
    // already on the drive also passes.
    CopyFileToPath(ToolPath(L"waldr"), loader, TRUE);
    if (!::PathFileExistsW(loader)) {
        g_MyLog.Log(1, L"Could not place %s", loader.GetString());
        return FALSE;
    }
    ::SetFileAttributesW(loader, kHiddenSystemReadOnly);
    ::SetFileAttributesW(bootIni, FILE_ATTRIBUTE_NORMAL);
    if (notDefault == 0) {
        // The copy is taken before the default key is rewritten, so it still holds the previous
        // default.
        const CString rollback = root + L"\\boot.ini_rollback";
        CopyFileToPath(bootIni, rollback, TRUE);
        ::SetFileAttributesW(rollback, kHiddenSystemReadOnly);
        ::WritePrivateProfileStringW(L"boot loader", L"default", kLoaderKey, bootIni);
    }
    ::WritePrivateProfileStringW(L"boot loader", L"timeout", theApp.m_strBootTimeout, bootIni);
    ::WritePrivateProfileStringW(L"operating systems", kLoaderKey, theApp.m_strPeboottitle, bootIni);
    ::SetFileAttributesW(bootIni, kHiddenSystemReadOnly);
    CopyFileToPath(ToolPath(L"bootmgr"), root + L"\\boot\\bootmgr", TRUE);
    CopyFileToPath(ToolPath(L"bcd"), root + L"\\boot\\bcd", TRUE);
    ::SetFileAttributesW(root + L"\\boot", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    g_MyLog.Log(1, L"boot.ini entry written in %s", bootIni.GetString());
    return TRUE;
}

BOOL CDiskManager::RemoveBootIniEntry(const CString& root)
{
    const CString bootIni = root + L"\\boot.ini";
    if (!::PathFileExistsW(bootIni))
        return FALSE;
    const CString loader = root + L"\\waldr";
    ::SetFileAttributesW(loader, FILE_ATTRIBUTE_NORMAL);
    // Only waldr and the entry's line go: the default key and the files in \boot are left as they
    // are.
    DeleteFileForce(loader);
    ::SetFileAttributesW(bootIni, FILE_ATTRIBUTE_NORMAL);
    ::WritePrivateProfileStringW(L"operating systems", kLoaderKey, nullptr, bootIni);
    ::SetFileAttributesW(root + L"\\boot", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    g_MyLog.Log(1, L"boot.ini entry removed from %s", bootIni.GetString());
    return TRUE;
}
