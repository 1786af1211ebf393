#pragma once
// When a name from outside can be one plain file inside a folder on Windows, and when two names
// reach the same file there.
#include <windows.h>
#include "classlib/CString.h"

enum class FileNameFault {
    None,
    Empty,
    LeavesFolder,         // a separator, a drive or ".."
    BadCharacter,         // a wildcard, a quote, "<", ">", "|" or a control character
    TrailingDotOrSpace,   // the platform drops them, so the name reaches another file
    DeviceName,           // CON, NUL, AUX, COM1 ... with or without an extension: opens a device
    ShortNameForm,        // "NAME~1.EXT" may stand for another file's generated short name
    TooLong,
};

// What stops name from being one plain file in folder; None when nothing does. extraChars is
// room that the path must keep for longer names beside the file. An empty folder checks the
// name alone.
FileNameFault CheckWindowsFileName(const CString& name, const CString& folder, int extraChars);
// The fault as a few words for a log line ("names a device").
LPCWSTR DescribeFileNameFault(FileNameFault fault);
// Two names reach the same file of a folder when their keys are equal: letter case and the
// trailing dots and spaces that the platform drops play no part.
CString FileNameKey(const CString& name);
