#pragma once
// The boot files of the tools folder that the making modes place on a stick or into an ISO
// tree: the BCD stores and boot-manager copy of each PE record, lists of fixed files, and the
// marker file that tells the user the folder must stay.
#include "classlib/CString.h"

struct StickBootFile {
    const wchar_t* source;   // in the tools folder
    const wchar_t* target;   // below the stick's root or the ISO tree
};

// The EFI loader with its language file and the boot manager's fonts below \EFI.
extern const StickBootFile kEfiLoaderFiles[4];

// The boot files of a stick's EFI partition with a UD area in front (a compatible stick, and
// its upgrade), copied after the PE images.
extern const StickBootFile kCompatibleBootFiles[10];

// Copies each file from the tools folder (ending in "\") to folder + target, folders made: for a
// local folder (an ISO tree) only; a stick's volume is written through StickWriter.
void StageBootFiles(const CString& tools, const CString& folder, const StickBootFile* files, size_t count,
                    BOOL failIfExists);

// What a PE record (0, 1 or 2) boots by on a stick: its BIOS store and that store's name in
// \boot, the boot-manager copy the grub4dos menu chain-loads, and the EFI store (records 1, 2).
struct PeBootStores {
    const wchar_t* biosStore;
    const wchar_t* biosTarget;
    const wchar_t* chainFile;
    const wchar_t* efiStore;   // null for record 0
};
PeBootStores PeBootStoresOf(int record);

// The marker file at a stick's (or an ISO tree's) root, holding the local time's dated line. On a
// stick it is written through StickWriter.
extern const wchar_t kStickMarkerFileName[];
BOOL WriteMarkerFileInto(const CString& root);
