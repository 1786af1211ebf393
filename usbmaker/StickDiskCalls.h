#pragma once
// The single disk calls that the making procedures share: a quick format of one of the stick's
// volumes, and the repair of the stick's MBR by fbinst. Both go through the stick's guard; when
// it refuses they run nothing and return FALSE, and guard.HasRefused() tells the caller to end
// the job.
#include "classlib/CString.h"
#include "usbmaker/GuardedToolRun.h"

// Format of the volume ("E:") with a file system and a label, only while the letter still shows
// the partition at place; TRUE when it exits with 0.
BOOL FormatVolume(StickGuard& guard, const CString& volume, const VolumePlace& place, const CString& fileSystem,
                  const CString& label, const ToolRunner& runner = ProcessToolRunner());
// fbinst's restore of the stick's MBR; TRUE when it exits with 0.
BOOL FbinstRestoreMbr(CString fbinstPath, StickGuard& guard, const ToolRunner& runner = ProcessToolRunner());
