#pragma once
// The user's shell folders (desktop, documents, favourites). VarnixSim.exe takes them from the
// simulated machine's profile folder (VARNIX_USER_PROFILE) when it is set, so that a run never
// reads or copies the folders of the account it runs under; the product always asks the shell.
#include <windows.h>
#include "classlib/CString.h"

void AllowUserFolderOverride();
// The folder's current path; FALSE when it cannot be read.
BOOL GetUserFolderPath(int csidl, CString& path);
