#pragma once
// How an upgrade knows the EFI partition that a making (or an earlier upgrade) left on a stick,
// the only partition it may format: labelled "EFI", with the marker and the PE key file, or on a
// stick with a UD area in front, or empty (an upgrade closed during its format leaves it so, and a
// format loses nothing there). Any other partition labelled "EFI" may be the user's own.
#include "classlib/CString.h"

class StickWriter;

// The volume under this letter ("E:") is labelled "EFI".
bool IsEfiVolume(const CString& letter);
bool IsEfiPartitionOfAMaking(const CString& letter, bool hasUdArea);
// The marker and the PE key file written onto an EFI partition just formatted, ahead of its other
// files: an upgrade that fails later leaves a partition that the next one still knows as its own.
// False when the stick's door refused it.
bool MarkEfiPartitionOfAMaking(StickWriter& efi);
