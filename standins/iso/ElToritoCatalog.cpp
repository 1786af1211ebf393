/*
 * Fills one sector with the El Torito boot record and another with the boot catalogue. Both
 * sectors must arrive zero-filled, because fields that are not written are left as they are.
 */
#include "standins/iso/ElToritoCatalog.h"
#include <cstring>
#include "standins/iso/IsoFields.h"

namespace iso {
namespace {
const BYTE kValidationEntry = 0x01;
const BYTE kBootableEntry = 0x88;
const BYTE kMoreSections = 0x90;
const BYTE kLastSection = 0x91;
const BYTE kNoEmulation = 0x00;
const size_t kEntrySize = 32;

// Loaded 512-byte sectors: the whole image, as far as the 16-bit count reaches.
uint16_t LoadSectors(uint64_t size)
{
    // The count is rounded up and capped: 2,000,000 bytes gives 3907 sectors, and anything above
    // 33,553,920 bytes gives 0xFFFF.
    const uint64_t sectors = (size + 511) / 512;
    return sectors > 0xFFFF ? 0xFFFF : uint16_t(sectors);
}

void WriteEntry(BYTE* entry, const PlacedBootImage& image)
{
    entry[0] = kBootableEntry;
    entry[1] = kNoEmulation;
    PutLittle16(entry + 6, LoadSectors(image.size));
    PutLittle32(entry + 8, image.extent);
}
}  // namespace

void WriteBootRecord(BYTE* sector, uint32_t catalogExtent)
{
    sector[0] = 0;
    memcpy(sector + 1, "CD001", 5);
    sector[6] = 1;
    memcpy(sector + 7, kElToritoSystemId, sizeof kElToritoSystemId);
    PutLittle32(sector + 71, catalogExtent);
}

void WriteBootCatalog(BYTE* sector, const std::vector<PlacedBootImage>& images)
{
    BYTE* validation = sector;
    validation[0] = kValidationEntry;
    validation[1] = images.front().platform;
    validation[30] = 0x55;
    validation[31] = 0xAA;
    // The 16 little-endian words are summed while the checksum field is still zero; for platform 0
    // they are 0x0001 and 0xAA55, the sum is 0xAA56, and so the checksum is 0x55AA.
    uint16_t sum = 0;
    for (size_t i = 0; i < kEntrySize; i += 2)
        sum = uint16_t(sum + (validation[i] | (validation[i + 1] << 8)));
    PutLittle16(validation + 28, uint16_t(0x10000 - sum));   // every word of the entry adds up to 0

    WriteEntry(sector + kEntrySize, images.front());
    BYTE* next = sector + 2 * kEntrySize;
    // Each further image takes a 32-byte section header that counts one entry, followed by that
    // entry: 64 bytes in all.
    for (size_t i = 1; i < images.size(); ++i) {
        next[0] = i + 1 == images.size() ? kLastSection : kMoreSections;
        next[1] = images[i].platform;
        PutLittle16(next + 2, 1);
        WriteEntry(next + kEntrySize, images[i]);
        next += 2 * kEntrySize;
    }
}

}  // namespace iso
