#pragma once
// The backup page's image paths: the extension of each format and the default file name.
#include <windows.h>
#include "classlib/CString.h"

enum BackupImageFormat { kFormatGho = 1, kFormatWim = 2 };

// ".WIM" for the WIM format, ".GHO" for any other.
CString ImageFormatExtension(int format);
// The path with the old format's extension (any case) dropped and the new one appended.
CString SwitchImageFormat(const CString& path, int oldFormat, int newFormat);
// The path with the format's extension appended unless it already ends with it (any case).
CString WithImageFormatExtension(const CString& path, int format);
// "<short prefix>_<OS name>_64" on 64-bit Windows, "_32" otherwise; no extension.
CString DefaultBackupName(const CString& shortPrefix, const CString& osName, BOOL is64Bit);
