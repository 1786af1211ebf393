#pragma once
// The exit codes of the two modes that run without the main window, for the unattended callers
// that start them (a setup script, the first start of a fresh Windows): "oobe" and "restore".
// 0 only when the mode did its whole work; each other code names the step that stopped it, and
// the log says why in a line starting with the mode ("oobe:", "restore:"). The values are fixed:
// callers test them. 1 stays unused, so that a generic failure of the runtime never reads as one
// of these.
#include "classlib/CString.h"

class CDiskManager;

enum RunExitCode {
    // oobe: the PE boot entries written; restore: the task written and the restart asked for.
    kExitDone = 0,
    kExitAnotherInstance = 2,         // another instance runs (oobe: its main window answered); this start did nothing
    kExitNoSystemPartition = 3,       // no partition carries the system drive
    kExitNoDownloadFolder = 4,        // no partition has room for the download folder
    kExitNoVerifiedPe = 5,            // no PE environment there passed its MD5 check
    kExitNoBootablePartition = 6,     // no active MBR partition or EFI system partition to write to
    kExitBootEntriesIncomplete = 7,   // bcdedit failed (or could not start) for at least one entry
    kExitNoWorkFolder = 8,            // no fresh work folder could be made for the tools
    // The restore's own.
    kExitNoImageGiven = 9,            // "restore" without an image path
    // No image file there (missing, a folder, a device), or a name the download folder must not take.
    kExitImageRefused = 10,
    kExitImageOnSystemPartition = 11, // the image lies on the partition that the installer overwrites
    kExitNotConfirmed = 12,           // the question was answered no
    kExitCopyFailed = 13,             // the copy into the download folder failed or came out short
    kExitTaskNotWritten = 14,         // the system drive's marker or the task file could not be written
    kExitNoWorkerThread = 15,         // the restore's worker thread could not start
};

// Why AddPeBootEntries failed, read from the partitions as the entries saw them (the lent letters
// still assigned): no partition could hold the entries, or bcdedit failed for one of them. reason
// receives the words for the log.
RunExitCode ExitCodeOfFailedBootEntries(const CDiskManager& disks, CString& reason);
