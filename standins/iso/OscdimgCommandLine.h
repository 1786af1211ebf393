#pragma once
// oscdimg's command line as the USB maker writes it (quotes already taken off by the C runtime):
//   -m -o -u2 -h -bootdata:2#p0,e,b<bios image>#pEF,e,b<efi image> -l<label> <source folder> <image>
//   -m -o -u2 -h -b<bios image> -l<label> <source folder> <image>
#include <string>
#include <vector>
#include "standins/iso/IsoImage.h"

struct OscdimgCommand {
    iso::ImageOptions options;
    std::wstring imagePath;
};

// False with error set for an option or form this stand-in does not know.
bool ParseOscdimgCommand(const std::vector<std::wstring>& arguments, OscdimgCommand& command, std::wstring& error);
