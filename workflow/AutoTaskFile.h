#pragma once
// The task file that the installer inside WinPE reads ("autotask.conf" in the download folder)
// and the empty marker files beside it. Section "task" and the key names are plain; every value
// is encrypted text under the PersonalKey password. The file is never emptied first: a writer
// replaces the keys it writes, and keys it does not write keep an earlier task's values.
#include <windows.h>
#include "classlib/CString.h"

// The values of one task, as plain text.
struct AutoTaskValues {
    CString autoValue;   // the application's m_strTaskAuto
    CString image;       // the image's file name (net) or its path without the drive (local)
    CString index;       // the image index as "%d"; unused by a backup
};

// The three writers. Each writes its keys in its own order, then hides the file.
//  setup    mode=setup, auto, image, source=net, index      (the final step, the unattended restore)
//  restore  mode=setup, index, auto, image, source=local    (the backup page restoring an image)
//  backup   mode=backup, auto, image, source=local          ("index" not written: an earlier one stays)
// TRUE only when every key was written and the file hidden; a failure is logged.
BOOL WriteSetupTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values);
BOOL WriteRestoreTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values);
BOOL WriteBackupTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values);

// An image path as the task file names a local image: the path less its drive ("D:").
CString TaskImagePathWithoutDrive(const CString& imagePath);

// Creates the file empty (an existing one is emptied). FALSE, logged, when it cannot.
BOOL CreateEmptyMarkerFile(const CString& path);
// "davuzor.dat" at the root of the system drive ("C:" gives "C:\davuzor.dat").
CString SystemDriveMarkerPath(const CString& systemDrive);
// The backup task's marker: the image path less its extension's four characters + "_backuptag".
CString BackupTagMarkerPath(const CString& backupImagePath);
