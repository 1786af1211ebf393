/*
 * Builds backup image file names: maps a format to its upper-case extension, swaps or adds that
 * extension, and makes the default name.
 */
#include "workflow/BackupImagePaths.h"

namespace {
bool EndsWithNoCase(const CString& text, const CString& end)
{
    const int length = text.GetLength(), endLength = end.GetLength();
    // The length test keeps Right from being asked for more characters than the text has.
    return length >= endLength && text.Right(endLength).CompareNoCase(end) == 0;
}
}  // namespace

CString ImageFormatExtension(int format)
{
    return format == kFormatWim ? L".WIM" : L".GHO";
}

CString SwitchImageFormat(const CString& path, int oldFormat, int newFormat)
{
    CString result = path;
    const CString oldExtension = ImageFormatExtension(oldFormat);
    // For example, "D:\a.gho" switched from GHO to WIM matches ".GHO" ignoring case, drops 4
    // characters and gives "D:\a.WIM". "D:\a.txt" does not match, so it gives "D:\a.txt.WIM".
    if (EndsWithNoCase(result, oldExtension))
        result = result.Left(result.GetLength() - oldExtension.GetLength());
    return result + ImageFormatExtension(newFormat);
}

CString WithImageFormatExtension(const CString& path, int format)
{
    const CString extension = ImageFormatExtension(format);
    return EndsWithNoCase(path, extension) ? path : path + extension;
}

CString DefaultBackupName(const CString& shortPrefix, const CString& osName, BOOL is64Bit)
{
    return shortPrefix + L"_" + osName + (is64Bit ? L"_64" : L"_32");
}
