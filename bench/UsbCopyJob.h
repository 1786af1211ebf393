#pragma once
// The copy that the USB maker's benchmarks time: a large file of the download folder, named by a
// catalogue record as the page's own copies are, onto a target path of the same file system.
#include <windows.h>
#include <string>
#include "app/config/CatalogRecords.h"
#include "classlib/CString.h"

namespace bench {

struct UsbCopyJob {
    COnlinefileinfo record;   // fileName is the data file's name, title what the status line shows
    CString source;
    CString target;
    ULONGLONG bytes = 0;
};

// Points the program's download folder at the data file's folder and fills job; false with a
// reason when the data file cannot be read or the target is no full path.
bool PrepareUsbCopyJob(const wchar_t* data, const wchar_t* target, UsbCopyJob& job, std::wstring& error);

// Deletes the target left by an earlier run; false when it is still there.
bool RemoveCopyTarget(const UsbCopyJob& job);

// The target has the source's size and the same bytes at its start, middle and end; else false
// with what differs.
bool TargetMatchesSource(const UsbCopyJob& job, std::wstring& error);

}  // namespace bench
