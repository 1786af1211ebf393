#pragma once
// The machine's installed memory in bytes.
#include <windows.h>

// What the firmware reports as installed (Vista SP1 and later), unless skipNewer is set or the
// function is missing; then the total physical memory that the system manages.
void GetInstalledMemory(ULONGLONG& bytes, BOOL skipNewer);
