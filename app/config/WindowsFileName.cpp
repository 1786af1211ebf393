// Windows file-name rules for names that come from outside.
#include "app/config/WindowsFileName.h"
#include <cwctype>

namespace {
// The longest name one folder entry may have on NTFS and FAT.
const int kMaxComponent = 255;

// Names that open a device in any folder, with or without an extension. "0" and the
// superscript digits count as port numbers too.
bool IsDeviceBase(const CString& upperBase)
{
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : kDevices) {
        if (upperBase == device)
            return true;
    }
    if (upperBase.GetLength() != 4 || (upperBase.Left(3) != L"COM" && upperBase.Left(3) != L"LPT"))
        return false;
    const wchar_t port = upperBase[3];
    return (port >= L'0' && port <= L'9') || port == L'\u00B9' || port == L'\u00B2' || port == L'\u00B3';
}

// A generated short name: at most 8 characters ending in "~" and digits, and an extension of at
// most 3. On a volume that makes short names it may be another file's second name.
bool HasShortNameForm(const CString& name)
{
    const int dot = name.Find(L'.');
    if (dot >= 0 && name.Find(L'.', dot + 1) >= 0)
        return false;
    const CString base = dot >= 0 ? name.Left(dot) : name;
    const int extension = dot >= 0 ? name.GetLength() - dot - 1 : 0;
    if (base.GetLength() > 8 || extension > 3)
        return false;
    const int tilde = base.ReverseFind(L'~');
    if (tilde < 0 || tilde == base.GetLength() - 1)
        return false;
    for (int i = tilde + 1; i < base.GetLength(); ++i) {
        if (base[i] < L'0' || base[i] > L'9')
            return false;
    }
    return true;
}

CString UpperInvariant(const CString& text)
{
    const int length = text.GetLength();
    if (length == 0)
        return text;
    CString upper;
    const int mapped = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, length, upper.GetBuffer(length), length);
    upper.ReleaseBuffer(mapped == length ? length : 0);
    if (mapped != length) {
        upper = text;
        upper.MakeUpper();
    }
    return upper;
}
}  // namespace

FileNameFault CheckWindowsFileName(const CString& name, const CString& folder, int extraChars)
{
    if (name.IsEmpty())
        return FileNameFault::Empty;
    if (name.FindOneOf(L"\\/:") >= 0 || name.Find(L"..") >= 0)
        return FileNameFault::LeavesFolder;
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        if (c < 32 || wcschr(L"<>\"|?*", c))
            return FileNameFault::BadCharacter;
    }
    const wchar_t last = name[name.GetLength() - 1];
    if (last == L'.' || last == L' ')
        return FileNameFault::TrailingDotOrSpace;
    const int dot = name.Find(L'.');
    CString base = dot >= 0 ? name.Left(dot) : name;
    base.TrimRight(L' ');   // "NUL .txt" is the device too
    if (IsDeviceBase(UpperInvariant(base)))
        return FileNameFault::DeviceName;
    if (HasShortNameForm(name))
        return FileNameFault::ShortNameForm;
    if (name.GetLength() > kMaxComponent)
        return FileNameFault::TooLong;
    // Without the long-path prefix a whole path has at most MAX_PATH - 1 characters.
    if (!folder.IsEmpty() && folder.GetLength() + 1 + name.GetLength() + extraChars > MAX_PATH - 1)
        return FileNameFault::TooLong;
    return FileNameFault::None;
}

LPCWSTR DescribeFileNameFault(FileNameFault fault)
{
    switch (fault) {
    case FileNameFault::None:
        return L"is usable";
    case FileNameFault::Empty:
        return L"is empty";
    case FileNameFault::LeavesFolder:
        return L"leaves the folder";
    case FileNameFault::BadCharacter:
        return L"holds a character that file names cannot have";
    case FileNameFault::TrailingDotOrSpace:
        return L"ends in a dot or a space";
    case FileNameFault::DeviceName:
        return L"names a device";
    case FileNameFault::ShortNameForm:
        return L"has the form of a short name that may stand for another file";
    case FileNameFault::TooLong:
        return L"is too long for the download folder";
    }
    return L"is not usable";
}

CString FileNameKey(const CString& name)
{
    CString key = name;
    key.TrimRight(L". ");
    return UpperInvariant(key);
}
