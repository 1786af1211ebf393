// Where the PE image lies. The file name comes from the catalogue, so it is confined here,
// before it becomes part of a bcdedit argument or of a path that is force-deleted.
#include "disk/PeImagePath.h"
#include <cstdlib>
#include "app/MyLog.h"
#include "app/VarnixApp.h"

CString g_PeImageDrive;
CString g_PeImageFolder;
CString g_PeImageFile;

namespace {
bool IsSafePathText(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c < 0x20 || c == L'"' || c == L'*' || c == L'?' || c == L'<' || c == L'>' || c == L'|')
            return false;
    }
    return true;
}

bool IsDotsOnly(const CString& name)
{
    return name.GetLength() > 0 && name.SpanIncluding(L".").GetLength() == name.GetLength();
}

// No component of the folder may be "." or "..": the image must stay where its path says.
bool HasDotComponent(const CString& folder)
{
    CString part;
    for (int i = 0; i <= folder.GetLength(); ++i) {
        if (i == folder.GetLength() || folder[i] == L'\\' || folder[i] == L'/') {
            if (IsDotsOnly(part))
                return true;
            part.Empty();
        } else {
            part += folder[i];
        }
    }
    return false;
}

void Split(const CString& path, CString& drive, CString& folder, CString& name)
{
    wchar_t driveBuffer[_MAX_DRIVE] = {};
    wchar_t folderBuffer[_MAX_DIR] = {};
    wchar_t nameBuffer[_MAX_FNAME] = {};
    wchar_t extBuffer[_MAX_EXT] = {};
    _wsplitpath(path, driveBuffer, folderBuffer, nameBuffer, extBuffer);
    drive = driveBuffer;
    folder = folderBuffer;
    name = CString(nameBuffer) + extBuffer;
}
}  // namespace

void SetPeImagePath(const CString& path)
{
    g_PeImageDrive.Empty();
    g_PeImageFolder.Empty();
    g_PeImageFile.Empty();
    if (path.GetLength() >= MAX_PATH) {
        g_MyLog.Log(1, L"Refused the PE image path %s: too long", path.GetString());
        return;
    }
    CString drive, folder, name;
    Split(path, drive, folder, name);
    if (drive.IsEmpty())
        Split(theApp.m_strDownloadDir + L"\\" + path, drive, folder, name);

    folder.TrimRight(L'\\');
    folder.TrimRight(L'/');
    folder.TrimLeft(L'\\');
    folder.TrimLeft(L'/');
    if (drive.IsEmpty() || name.IsEmpty() || IsDotsOnly(name) || !IsSafePathText(name) || !IsSafePathText(folder) ||
        HasDotComponent(folder)) {
        g_MyLog.Log(1, L"Refused the PE image path %s", path.GetString());
        return;
    }
    g_PeImageDrive = drive;
    g_PeImageFolder = folder;
    g_PeImageFile = name;
    g_MyLog.Log(1, L"PE image: drive %s, folder %s, file %s", drive.GetString(), folder.GetString(), name.GetString());
}

bool HasPeImagePath()
{
    return !g_PeImageDrive.IsEmpty() && !g_PeImageFile.IsEmpty();
}
