// Path pieces through shlwapi, so they agree with the rest of Windows on odd forms.
#include "app/util/PathUtil.h"
#include <shlwapi.h>
#include <cwchar>

CString GetParentDirectory(LPCWSTR path)
{
    if (!path || std::wcslen(path) >= MAX_PATH)
        return CString();
    wchar_t copy[MAX_PATH] = {};
    ::lstrcpynW(copy, path, MAX_PATH);
    ::PathRemoveFileSpecW(copy);
    return CString(copy);
}

CString GetFileNamePart(LPCWSTR path)
{
    return path ? CString(::PathFindFileNameW(path)) : CString();
}

CString GetFileExtensionPart(LPCWSTR path)
{
    return path ? CString(::PathFindExtensionW(path)) : CString();
}
