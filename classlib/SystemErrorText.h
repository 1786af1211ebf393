#pragma once
// The system's own words for an error code, for log lines and error messages: "error 5: " and
// the text FormatMessage gives, on one line. Here, below everything else, so the class library's
// file exceptions and every subsystem above share the one wording.
#include <windows.h>
#include "classlib/CString.h"

// "error N: text", the text trimmed of its line ends; "error N" alone for a code the system has
// no text for.
CString SystemErrorText(DWORD code);
