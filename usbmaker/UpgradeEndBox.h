#pragma once
// The one box that ends a "无损升级", chosen from everything the job knows at its end. While the
// data partition may be hidden behind the EFI partition, every box says so and names the one
// action that brings it back (the stick in again, "无损升级" again); none advises a new making,
// which would erase the hidden files.
#include <windows.h>
#include <vector>
#include "classlib/CString.h"
#include "disk/StickIdentity.h"

struct UpgradeEnd {
    bool upgraded = false;
    bool addOnGivenUp = false;       // upgraded without the PE add-on pack
    bool begun = false;              // the stick was written to
    bool dataPartitionHidden = false;
    StickMismatch refusal = kStickMatches;   // why the stick's guard stopped the job
    bool udAreaTooSmall = false;     // refused: the new files do not fit the UD area
    // Entries on the EFI partition that this program never writes: kept beside the new files, or
    // (on a partition that is not FAT32) the reason the upgrade stopped before its format.
    std::vector<CString> keptOnEfi;
    std::vector<CString> stoppedForOnEfi;
};

struct UpgradeEndBoxForm {
    CString text;
    UINT type = 0;
    BOOL autoClose = FALSE;
    int seconds = 10;
};

UpgradeEndBoxForm UpgradeEndBox(const UpgradeEnd& end);

// Names for a box: "a、b、c", the first three and a count when there are more.
CString NamesForBox(const std::vector<CString>& names);
