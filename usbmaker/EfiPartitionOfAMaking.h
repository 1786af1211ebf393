#pragma once
// How an upgrade knows the EFI partition that a making (or an earlier upgrade) left on a stick,
// the only partition it may format: with the marker, or known from outside it (a UD area in
// front, the table an upgrade leaves), or empty or RAW (a stop in or after its format leaves it
// so, and a format loses nothing there). What it holds besides the program's own entries is
// never formatted away.
#include <windows.h>
#include <vector>
#include "classlib/CString.h"

class StickWriter;

// What an upgrade may do with the partition at the EFI partition's place.
enum EfiPartitionVerdict {
    kEfiPartitionNotOurs,          // nothing tells that a making left it: refused
    kEfiPartitionFormat,           // RAW, or nothing on it but this program's entries and Windows' own
    kEfiPartitionKeepOthers,       // FAT32 with entries this program never writes: only its own go
    kEfiPartitionOthersNotFat32,   // such entries, and no FAT32 to boot from beside them: stop
};

struct EfiPartitionLook {
    EfiPartitionVerdict verdict = kEfiPartitionNotOurs;
    std::vector<CString> ours;     // root entries this program writes ("boot", "efi", ...)
    std::vector<CString> others;   // root entries it never writes, as found
};

// The volume under this letter ("E:") is labelled "EFI".
bool IsEfiVolume(const CString& letter);
// Looks at the volume under letter, whose partition has this type byte in the table. knownMade:
// something outside the partition says a making left it (a UD area in front, the table an
// upgrade leaves). A partition a stop left RAW, or without its label, still is the making's; a
// file a user or Windows put there since is never formatted away.
EfiPartitionLook LookAtEfiPartition(const CString& letter, BYTE partitionType, bool knownMade);
// The MD5 of the PE image that the key file holds (empty when it cannot be read). It takes
// seconds for a real image, so it is taken before the format, not between the format and the mark.
CString PeKeyDigest();
// The marker, then the PE key file with the digest, written onto an EFI partition just formatted,
// ahead of its other files: an upgrade stopped at any later point leaves a partition that the
// next one still knows as its own. False when the stick's door refused it or the key is missing.
bool MarkEfiPartitionOfAMaking(StickWriter& efi, const CString& peKeyDigest);
