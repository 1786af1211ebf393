#pragma once
// What the boot-entry operations share: the bcdedit runner, the fixed identifiers, the clock
// of the store copies and the copy helpers.
#include <windows.h>
#include "classlib/CString.h"

// The fixed BCD identifiers of the PE entries.
extern const wchar_t kMainLoaderId[];
extern const wchar_t kMainOptionsId[];
extern const wchar_t kBackupLoaderId[];
extern const wchar_t kBackupOptionsId[];

// Runs the work folder's tools\bcdedit.exe with the argument text; its exit code (-1 when it
// cannot start, 259 when it outlives the wait). The run is logged once, by RunProcessAndWait.
int RunBcdEdit(const CString& arguments);
// The text in double quotes when it holds a blank, else as it is: a value from outside must
// stay one argument.
CString QuoteIfBlank(const CString& text);
// "_MMDDhhmm" of the local time: the suffix of a store's time-stamped copy.
CString StoreCopyStamp();
// Local time of the store copies and the dated marker files; a test pins it.
typedef void (*LocalTimeSource)(SYSTEMTIME* time);
void SetBootEntryClock(LocalTimeSource source);   // null: the system clock
void GetBootEntryTime(SYSTEMTIME* time);
// The work folder's tools folder followed by "\" and name.
CString ToolPath(LPCWSTR name);
// A folder path joined from drive and folder ("D:" + "pe" -> "D:\pe", "D:" + "" -> "D:").
CString JoinDriveFolder(const CString& drive, const CString& folder);
