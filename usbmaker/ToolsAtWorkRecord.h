#pragma once
// The disk tools at work as the next run of the program sees them. The program may end (closed
// by the user) while a tool it started still rewrites a stick; its own list of tools ends with it,
// and its work folder is deleted. So each tool is also written down in a small file of the
// temporary folder: one line per tool, "process-id creation-time" (the creation time as one
// FILETIME number), as a pid alone may belong to another process by the time it is read.
#include <windows.h>
#include <vector>
#include "classlib/CString.h"

struct RecordedTool {
    DWORD processId = 0;
    ULONGLONG creationTime = 0;
};

// "%TEMP%\Varnix-disk-tools-at-work.txt" for Varnix.exe: named after the program's file, so that
// a program reads the tools of its own runs only (each test program has its own record too).
CString ToolsAtWorkRecordPath();

// Writes down the tool of this process handle. False (logged) when the handle is no process or
// the record cannot be written: the tool then goes unrecorded, nothing else fails.
bool RecordToolAtWork(HANDLE process);

// The recorded tools that still run: the same process id with the same creation time, not yet
// ended. The others leave the file. A file that cannot be read or makes no sense counts as no
// record (logged).
std::vector<RecordedTool> RecordedToolsAtWork();
