#pragma once
// Handing web links to the browser, and the registry's file-type classes behind it.
#include <windows.h>
#include "classlib/CString.h"

// Opens an http or https link in the browser: the shell first, then the command that the
// registry gives for ".htm" files. A link without a scheme ("www.example.com") is taken as
// http. Any other link (file:, a program path, a link holding a double quote or a control
// character) runs nothing and gives SE_ERR_ACCESSDENIED.
// Returns the shell's result (above 32 on success) or WinExec's (above 31 on success).
INT_PTR OpenUrlInBrowser(LPCWSTR url);

// The link that OpenUrlInBrowser hands on: the link itself, or "http://" and the link when it
// names no scheme; empty when it may not go to the browser.
CString BrowserLinkFor(LPCWSTR url);

// True for a link that may go to the shell: an http:// or https:// scheme (in any case), no
// double quote and no control character.
bool IsBrowsableLink(LPCWSTR url);

// The fallback command line: the open command cut before its first quoted "%1" (the opening
// quote goes too), else before its first %1, then a blank and the link in double quotes.
CString BuildBrowserCommandLine(LPCWSTR openCommand, LPCWSTR url);

// Reads the default value of HKEY_CLASSES_ROOT\subKey. Returns ERROR_SUCCESS, or the error of
// opening the key or of reading the value (value is then empty).
LONG RegQueryClassesRootDefault(LPCWSTR subKey, CString& value);
