#pragma once
// Disk tools that outlived their wait go on working on a stick by themselves: their processes
// are kept here until they end, so that no job starts another disk tool beside one of them, and
// a job that wants to can wait for the end and read the exit code. Program-wide: a tool left by
// one job still matters to the next. Each kept tool is also written down where the next run of
// the program finds it (ToolsAtWorkRecord.h), and the tools an earlier run wrote down that still
// run count here as well.
#include <windows.h>
#include <functional>

// Keeps a tool's process (the list closes the handle once the tool has ended).
void KeepToolAtWork(HANDLE process);
// Whether a kept tool, or a tool that an earlier run left, is still running.
bool IsToolAtWork();
// Waits until no such tool runs; the exit code of the one kept last, or STILL_ACTIVE when stop
// said so first (stop is asked between short waits; none: no limit).
int WaitForToolsAtWork(const std::function<bool()>& stop);

// Whether a tool that an earlier run of the program left at work is still running (one that
// this run keeps does not count).
bool IsToolOfEarlierRunAtWork();
// Waits until none is; false when stop said so first.
bool WaitForToolsOfEarlierRuns(const std::function<bool()>& stop);
