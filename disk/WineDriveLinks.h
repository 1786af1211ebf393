#pragma once
// Drive letters of the Wine prefix: under Wine a letter is a link in the prefix's "dosdevices"
// folder, and DefineDosDevice letters reach no files. The simulated machine and its test harness
// make and remove such links. Only for the simulated build and the tests.
#include <windows.h>

// Links letter ("T:") to the existing folder (a Windows path). C: and Z: are never touched; a
// letter that already leads somewhere is relinked only with replace. True when the letter leads
// to the folder afterwards.
bool LinkDriveLetter(LPCWSTR letter, LPCWSTR folder, bool replace);
// Removes the link of letter; true when the letter leads nowhere afterwards.
bool UnlinkDriveLetter(LPCWSTR letter);
