#pragma once
// Writes an ISO 9660 image of a folder: a primary volume with 8.3 names (what every reader
// understands), a Joliet volume beside it with the names as they are (long and Chinese ones), and
// an El Torito boot catalogue of no-emulation entries. Both volumes share the files' data; the
// boot images and the catalogue are in the image but in no folder. The output depends only on the
// tree (names sorted, the files' own times), so one tree always gives the same bytes.
#include <windows.h>
#include <string>
#include <vector>

namespace iso {

enum BootPlatform : BYTE {
    kBootPlatformBios = 0x00,
    kBootPlatformEfi = 0xEF,
};

struct BootEntry {
    BYTE platform = kBootPlatformBios;
    std::wstring imagePath;   // the image's file, loaded without emulation
};

struct ImageOptions {
    std::wstring sourceFolder;
    std::wstring label;                 // the volume label (32 characters kept, 16 on the Joliet side)
    bool includeHidden = false;         // hidden files and folders go in too
    std::vector<BootEntry> bootEntries; // the first is the default entry; none: not bootable
};

// Writes the image to isoPath, replacing a file there only once the whole image is written. On
// failure error says why and nothing is left at isoPath that was not there before.
bool WriteImage(const ImageOptions& options, const std::wstring& isoPath, std::wstring& error);

}  // namespace iso
