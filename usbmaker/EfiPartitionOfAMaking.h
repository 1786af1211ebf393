#pragma once
// How an upgrade knows the EFI partition that a making (or an earlier upgrade) left on a stick,
// the only partition it may format: labelled "EFI", with the marker, or on a stick with a UD area
// in front, or empty (an upgrade stopped between its format and the marker leaves it so, and a
// format loses nothing there). Any other partition labelled "EFI" may be the user's own.
#include "classlib/CString.h"

class StickWriter;

// The volume under this letter ("E:") is labelled "EFI".
bool IsEfiVolume(const CString& letter);
bool IsEfiPartitionOfAMaking(const CString& letter, bool hasUdArea);
// The MD5 of the PE image that the key file holds (empty when it cannot be read). It takes
// seconds for a real image, so it is taken before the format, not between the format and the mark.
CString PeKeyDigest();
// The marker, then the PE key file with the digest, written onto an EFI partition just formatted,
// ahead of its other files: an upgrade stopped at any later point leaves a partition that the
// next one still knows as its own. False when the stick's door refused it or the key is missing.
bool MarkEfiPartitionOfAMaking(StickWriter& efi, const CString& peKeyDigest);
