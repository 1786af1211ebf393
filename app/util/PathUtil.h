#pragma once
// Pieces of a path, as the shell's path functions cut them.
#include <windows.h>
#include "classlib/CString.h"

// The path less its last component ("C:\a\b.txt" -> "C:\a", "C:\a\" -> "C:\a", "C:\a" -> "C:\").
// A path of MAX_PATH characters or more gives an empty text: the shell functions would cut
// it, and a cut parent is a different folder.
CString GetParentDirectory(LPCWSTR path);
// The text from the last component on ("C:\a\b.txt" -> "b.txt").
CString GetFileNamePart(LPCWSTR path);
// The extension with its dot (".txt"), or an empty text.
CString GetFileExtensionPart(LPCWSTR path);
