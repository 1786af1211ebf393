#pragma once
// The exit codes of "oobe", the one mode that an unattended caller (a setup script, the first
// start of a fresh Windows) runs without a window: 0 only when the PE boot entries were written.
// Each other code names the step that stopped the road; the log says why in a line starting
// with "oobe:". The values are fixed: callers test them. 1 stays unused, so that a generic
// failure of the runtime never reads as one of these.
enum OobeExitCode {
    kOobeEntriesWritten = 0,
    kOobeAnotherInstance = 2,        // a running instance answered; this start did nothing
    kOobeNoSystemPartition = 3,      // no partition carries the system drive
    kOobeNoDownloadFolder = 4,       // no partition has room for the download folder
    kOobeNoVerifiedPe = 5,           // no PE environment there passed its MD5 check
    kOobeNoBootablePartition = 6,    // no active MBR partition or EFI system partition to write to
    kOobeEntriesIncomplete = 7,      // bcdedit failed (or could not start) for at least one entry
    kOobeNoWorkFolder = 8,           // no fresh work folder could be made for the tools
};
