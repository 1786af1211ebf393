#pragma once
// The El Torito boot record and boot catalogue: the first boot entry is the default entry (its
// platform in the validation entry), every further one a section of its own with its platform.
#include <windows.h>
#include <cstdint>
#include <vector>

namespace iso {

struct PlacedBootImage {
    BYTE platform = 0;
    uint32_t extent = 0;   // where the image's bytes start
    uint64_t size = 0;
};

// The boot record's system identifier that every El Torito reader looks for: 23 ASCII bytes,
// "EL TORITO" and the standard's own closing word, as the format fixes them.
const char kElToritoSystemId[23] = {'E', 'L', ' ', 'T', 'O', 'R', 'I', 'T', 'O', ' ', 'S', 'P',
                                    'E', 'C', 'I', 'F', 'I', 'C', 'A', 'T', 'I', 'O', 'N'};

// The boot record volume descriptor (one sector) pointing at the catalogue.
void WriteBootRecord(BYTE* sector, uint32_t catalogExtent);
// The catalogue (one sector) with no-emulation entries for images.
void WriteBootCatalog(BYTE* sector, const std::vector<PlacedBootImage>& images);

}  // namespace iso
