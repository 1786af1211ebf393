// Sector map of an image: 0-15 empty, 16 the primary volume descriptor, then the boot record when
// bootable, the Joliet descriptor and the terminator; then the four path tables, the primary
// listings, the Joliet listings, the boot catalogue, the boot images and the files' data, each
// starting on a sector of its own.
#include "standins/iso/IsoImage.h"
#include <cstring>
#include <deque>
#include <utility>
#include "standins/iso/ElToritoCatalog.h"
#include "standins/iso/IsoFields.h"
#include "standins/iso/IsoNames.h"
#include "standins/iso/IsoSourceTree.h"

namespace iso {
namespace {
const uint32_t kFirstDescriptorSector = 16;
const BYTE kFolderFlag = 0x02;
// Large pieces: a PE image of several hundred megabytes goes through this on every making.
const DWORD kCopyChunk = 8 << 20;

enum Volume { kPrimary, kJoliet };

// A folder in path-table order, together with the 1-based position of its parent in the same
// order; the root names itself, number 1, as its parent.
struct PathTableEntry {
    SourceNode* folder;
    uint16_t parentNumber;
};

// Extent fields are sector numbers and Bytes fields are byte counts. PlanLayout fills the layout,
// and Metadata and WriteContent read it back, so the planned sectors and the written bytes must
// follow the same order.
struct Layout {
    std::vector<PathTableEntry> primaryFolders, jolietFolders;   // path table order
    uint32_t primaryPathTableBytes = 0, jolietPathTableBytes = 0;
    uint32_t primaryLittleTable = 0, primaryBigTable = 0, jolietLittleTable = 0, jolietBigTable = 0;
    uint32_t catalog = 0;
    std::vector<PlacedBootImage> bootImages;
    std::vector<SourceNode*> files;   // in data order
    uint32_t dataStart = 0;   // the first sector after the descriptors, tables, listings and catalogue
    uint32_t totalSectors = 0;
};

// Joliet identifiers go out as UCS-2 big-endian, two bytes per UTF-16 unit with the high byte
// first: L"ab;1" becomes 8 bytes.
std::string IdentifierBytes(const SourceNode& node, Volume volume)
{
    if (volume == kPrimary)
        return node.primaryId;
    std::string bytes;
    for (wchar_t c : node.jolietId) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    return bytes;
}

// The size is 33 fixed bytes plus the identifier, plus one pad byte when the identifier length is
// even, so the record length stays even: "A.TXT;1" (7 bytes) gives 40, and a one-byte "." record
// gives 34.
size_t RecordSize(size_t identifierBytes)
{
    return 33 + identifierBytes + (identifierBytes % 2 == 0 ? 1 : 0);
}

// One directory record at p (when p is set); returns its size.
size_t PutRecord(BYTE* p, const std::string& identifier, uint32_t extent, uint32_t size, bool isFolder,
                 const SYSTEMTIME& time)
{
    // A null p only measures the record, which is how PlanLayout sizes listings before any bytes
    // exist.
    const size_t length = RecordSize(identifier.size());
    if (!p)
        return length;
    // Field offsets: the record length is at 0; the extent (at 2) and the data length (at 10) are
    // both written in both byte orders; the date is at 18, the flags at 25, the volume sequence
    // number at 28 and the identifier length at 32. Bytes that are not written stay zero from the
    // caller's buffer.
    p[0] = BYTE(length);
    PutBoth32(p + 2, extent);
    PutBoth32(p + 10, size);
    PutRecordDate(p + 18, time);
    p[25] = isFolder ? kFolderFlag : 0;
    PutBoth16(p + 28, 1);
    p[32] = BYTE(identifier.size());
    memcpy(p + 33, identifier.data(), identifier.size());
    return length;
}

uint32_t ListingExtent(const SourceNode& folder, Volume volume)
{
    return volume == kPrimary ? folder.primaryExtent : folder.jolietExtent;
}

uint32_t ListingSize(const SourceNode& folder, Volume volume)
{
    return volume == kPrimary ? folder.primarySize : folder.jolietSize;
}

// The folder's listing ("." and ".." first, no record across a sector's end) into out when it is
// set; returns its size in whole sectors.
uint32_t PutListing(BYTE* out, const SourceNode& folder, const SourceNode& parent, Volume volume)
{
    size_t offset = 0;
    auto add = [&](const std::string& identifier, uint32_t extent, uint32_t size, bool isFolder, const SYSTEMTIME& time) {
        const size_t length = RecordSize(identifier.size());
        // A record that would cross a sector boundary starts the next sector instead: at offset
        // 2030, a 40-byte record moves to 2048, and the 18 skipped bytes stay zero.
        if (offset % kSectorSize + length > kSectorSize)
            offset += kSectorSize - offset % kSectorSize;
        PutRecord(out ? out + offset : nullptr, identifier, extent, size, isFolder, time);
        offset += length;
    };
    // Identifier byte 0 is the "." record and byte 1 is the ".." record; both are folder records.
    add(std::string(1, '\0'), ListingExtent(folder, volume), ListingSize(folder, volume), true, folder.time);
    add(std::string(1, '\1'), ListingExtent(parent, volume), ListingSize(parent, volume), true, parent.time);
    for (size_t i = 0; i < folder.children.size(); ++i) {
        // The primary volume lists children through primaryOrder, while the Joliet volume uses the
        // children's stored order.
        const SourceNode& child = folder.children[volume == kPrimary ? folder.primaryOrder[i] : i];
        if (child.isFolder)
            add(IdentifierBytes(child, volume), ListingExtent(child, volume), ListingSize(child, volume), true, child.time);
        else
            add(IdentifierBytes(child, volume), child.extent, uint32_t(child.size), false, child.time);
    }
    // The size is rounded up to whole sectors, so a listing with 2100 bytes of records reports
    // 4096.
    return SectorsFor(offset) * kSectorSize;
}

// Folders breadth first, each level in the volume's order, with their parents' numbers (root: 1).
std::vector<PathTableEntry> PathTableOrder(SourceNode& root, Volume volume)
{
    // Numbers are positions in order, set on each folder as it leaves the queue: the root is 1,
    // its subfolders A and B are 2 and 3 with parent 1, and A's subfolder is 4 with parent 2.
    std::vector<PathTableEntry> order;
    std::deque<PathTableEntry> waiting{{&root, 1}};
    while (!waiting.empty()) {
        PathTableEntry entry = waiting.front();
        waiting.pop_front();
        order.push_back(entry);
        const uint16_t number = uint16_t(order.size());
        (volume == kPrimary ? entry.folder->primaryNumber : entry.folder->jolietNumber) = number;
        for (size_t i = 0; i < entry.folder->children.size(); ++i) {
            SourceNode& child = entry.folder->children[volume == kPrimary ? entry.folder->primaryOrder[i] : i];
            if (child.isFolder)
                waiting.push_back({&child, number});
        }
    }
    return order;
}

std::vector<BYTE> PathTable(const std::vector<PathTableEntry>& folders, Volume volume, bool bigEndian)
{
    std::vector<BYTE> table;
    for (const PathTableEntry& entry : folders) {
        // The first entry is the root, whose identifier is a single zero byte.
        const std::string identifier =
            entry.folder == folders.front().folder ? std::string(1, '\0') : IdentifierBytes(*entry.folder, volume);
        const size_t at = table.size();
        // Each entry is 8 fixed bytes plus the identifier, plus a pad byte for an odd length: the
        // root takes 10 bytes and "BOOT" takes 12. Byte 1, the extended attribute length, stays
        // zero.
        table.resize(at + 8 + identifier.size() + identifier.size() % 2);
        BYTE* p = &table[at];
        p[0] = BYTE(identifier.size());
        const uint32_t extent = ListingExtent(*entry.folder, volume);
        bigEndian ? PutBig32(p + 2, extent) : PutLittle32(p + 2, extent);
        bigEndian ? PutBig16(p + 6, entry.parentNumber) : PutLittle16(p + 6, entry.parentNumber);
        memcpy(p + 8, identifier.data(), identifier.size());
    }
    return table;
}

// The walk goes depth first in each folder's stored child order, which becomes the data order.
// Empty files are left out and take no data sectors.
void CollectFiles(SourceNode& folder, std::vector<SourceNode*>& files)
{
    for (SourceNode& child : folder.children) {
        if (child.isFolder)
            CollectFiles(child, files);
        else if (child.size > 0)
            files.push_back(&child);
    }
}

bool ReadBootImages(const std::vector<BootEntry>& entries, std::vector<PlacedBootImage>& images, std::wstring& error)
{
    // Each entry must name an existing file, not a folder, with a size from 1 to kLargestFile
    // bytes; the first failure stops the loop with error set. images keeps the entries' order,
    // which WriteContent relies on when it copies entry i using images[i]'s size.
    for (const BootEntry& entry : entries) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(entry.imagePath.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error = L"the boot image does not exist: " + entry.imagePath;
            return false;
        }
        PlacedBootImage image;
        image.platform = entry.platform;
        image.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (image.size == 0 || image.size > kLargestFile) {
            error = L"the boot image is empty or too large: " + entry.imagePath;
            return false;
        }
        images.push_back(image);
    }
    return true;
}

Layout PlanLayout(SourceNode& root, const std::vector<PlacedBootImage>& bootImages)
{
    Layout layout;
    layout.bootImages = bootImages;
    const bool bootable = !bootImages.empty();
    // Descriptor sectors run from 16: primary, then the boot record when bootable, then Joliet,
    // then the terminator. The tables therefore start at sector 20 or 19.
    uint32_t next = kFirstDescriptorSector + (bootable ? 4 : 3);
    layout.primaryFolders = PathTableOrder(root, kPrimary);
    layout.jolietFolders = PathTableOrder(root, kJoliet);
    // The tables' sizes do not depend on the extents they hold.
    layout.primaryPathTableBytes = uint32_t(PathTable(layout.primaryFolders, kPrimary, false).size());
    layout.jolietPathTableBytes = uint32_t(PathTable(layout.jolietFolders, kJoliet, false).size());
    // Each table is rounded up to whole sectors; a tree with only a root has 10-byte tables, which
    // take sectors 20 to 23 when bootable.
    for (uint32_t* table : {&layout.primaryLittleTable, &layout.primaryBigTable}) {
        *table = next;
        next += SectorsFor(layout.primaryPathTableBytes);
    }
    for (uint32_t* table : {&layout.jolietLittleTable, &layout.jolietBigTable}) {
        *table = next;
        next += SectorsFor(layout.jolietPathTableBytes);
    }
    // A listing's size depends only on its entries' identifiers, so sizes come before extents.
    for (Volume volume : {kPrimary, kJoliet}) {
        const std::vector<PathTableEntry>& folders = volume == kPrimary ? layout.primaryFolders : layout.jolietFolders;
        for (const PathTableEntry& entry : folders) {
            // The folder stands in as its own parent because the ".." record is the same size
            // whichever parent it names.
            const uint32_t size = PutListing(nullptr, *entry.folder, *entry.folder, volume);
            (volume == kPrimary ? entry.folder->primarySize : entry.folder->jolietSize) = size;
            (volume == kPrimary ? entry.folder->primaryExtent : entry.folder->jolietExtent) = next;
            next += size / kSectorSize;
        }
    }
    // The catalogue takes one sector after the listings and still belongs to the metadata, so
    // dataStart comes after it; boot images and then files follow, each starting on a fresh
    // sector.
    if (bootable)
        layout.catalog = next++;
    layout.dataStart = next;
    for (PlacedBootImage& image : layout.bootImages) {
        image.extent = next;
        next += SectorsFor(image.size);
    }
    CollectFiles(root, layout.files);
    for (SourceNode* file : layout.files) {
        file->extent = next;
        next += SectorsFor(file->size);
    }
    layout.totalSectors = next;
    return layout;
}

void PutVolumeDescriptor(BYTE* p, const SourceNode& root, const Layout& layout, const std::wstring& label,
                         const SYSTEMTIME& time, Volume volume)
{
    const bool joliet = volume == kJoliet;
    // Type 1 is the primary descriptor; type 2 is the supplementary descriptor, which the escape
    // sequence below marks as Joliet.
    p[0] = joliet ? 2 : 1;
    memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    if (joliet) {
        PutUcs2Field(p + 8, 32, L"");
        PutUcs2Field(p + 40, 32, JolietVolumeLabel(label));
        memcpy(p + 88, "%/E", 3);   // UCS-2 level 3
    } else {
        PutAsciiField(p + 8, 32, "");
        PutAsciiField(p + 40, 32, PrimaryVolumeLabel(label));
    }
    // Offsets 80 to 148 hold the volume space size, set size, sequence number, block size and path
    // table size, then the little-endian and big-endian table sectors. The root record at 156 is
    // 34 bytes long.
    PutBoth32(p + 80, layout.totalSectors);
    PutBoth16(p + 120, 1);
    PutBoth16(p + 124, 1);
    PutBoth16(p + 128, uint16_t(kSectorSize));
    PutBoth32(p + 132, joliet ? layout.jolietPathTableBytes : layout.primaryPathTableBytes);
    PutLittle32(p + 140, joliet ? layout.jolietLittleTable : layout.primaryLittleTable);
    PutBig32(p + 148, joliet ? layout.jolietBigTable : layout.primaryBigTable);
    PutRecord(p + 156, std::string(1, '\0'), ListingExtent(root, volume), ListingSize(root, volume), true, root.time);
    for (size_t offset : {190, 318, 446, 574}) {   // volume set, publisher, preparer, application
        joliet ? PutUcs2Field(p + offset, 128, L"") : PutAsciiField(p + offset, 128, "");
    }
    for (size_t offset : {702, 739, 776}) {   // copyright, abstract and bibliographic files: none
        // These fields are 37 bytes each; the Joliet side fills 36 of them, an even count of UCS-2
        // bytes, and its last byte stays zero.
        joliet ? PutUcs2Field(p + offset, 36, L"") : PutAsciiField(p + offset, 37, "");
    }
    // The creation, modification and effective dates all use the one tree time. The expiration
    // date at 847 is all '0' digits with a zero offset byte, which means none.
    PutVolumeDate(p + 813, time);
    PutVolumeDate(p + 830, time);
    memcpy(p + 847, "0000000000000000", 16);
    PutVolumeDate(p + 864, time);
    p[881] = 1;
}

std::vector<BYTE> Metadata(SourceNode& root, const Layout& layout, const std::wstring& label)
{
    // One zero-filled buffer covers every sector before dataStart, so the system area, padding and
    // unset fields are zero without being written.
    std::vector<BYTE> sectors(size_t(layout.dataStart) * kSectorSize);
    auto sector = [&](uint32_t number) { return &sectors[size_t(number) * kSectorSize]; };
    // The time is taken from the tree rather than the clock, which keeps one tree's output the
    // same on every run.
    const SYSTEMTIME time = NewestTime(root);
    uint32_t descriptor = kFirstDescriptorSector;
    PutVolumeDescriptor(sector(descriptor++), root, layout, label, time, kPrimary);
    if (!layout.bootImages.empty())
        WriteBootRecord(sector(descriptor++), layout.catalog);
    PutVolumeDescriptor(sector(descriptor++), root, layout, label, time, kJoliet);
    BYTE* terminator = sector(descriptor);
    // Type 255 ends the descriptor set.
    terminator[0] = 0xFF;
    memcpy(terminator + 1, "CD001", 5);
    terminator[6] = 1;

    const std::pair<Volume, uint32_t> tables[] = {{kPrimary, layout.primaryLittleTable}, {kPrimary, layout.primaryBigTable},
                                                  {kJoliet, layout.jolietLittleTable}, {kJoliet, layout.jolietBigTable}};
    for (const auto& [volume, first] : tables) {
        const std::vector<PathTableEntry>& folders = volume == kPrimary ? layout.primaryFolders : layout.jolietFolders;
        // A table is written big-endian when its sector is one of the two big-endian table
        // sectors. The four sectors always differ, since every table holds at least the root's 10
        // bytes and so takes a sector.
        const std::vector<BYTE> table = PathTable(folders, volume, first == layout.primaryBigTable || first == layout.jolietBigTable);
        memcpy(sector(first), table.data(), table.size());
    }
    for (Volume volume : {kPrimary, kJoliet}) {
        const std::vector<PathTableEntry>& folders = volume == kPrimary ? layout.primaryFolders : layout.jolietFolders;
        for (const PathTableEntry& entry : folders) {
            // parentNumber is 1-based into the same order, so the root, whose parent is 1, becomes
            // its own "..".
            const SourceNode& parent = *folders[entry.parentNumber - 1].folder;
            PutListing(sector(ListingExtent(*entry.folder, volume)), *entry.folder, parent, volume);
        }
    }
    if (!layout.bootImages.empty())
        WriteBootCatalog(sector(layout.catalog), layout.bootImages);
    return sectors;
}

// Owns the output file while it is written: if destroyed while the file is still open, it closes
// and deletes the file, so an early return leaves nothing at the path; only Finish keeps the file.
// The one 8 MiB buffer serves every copy and the sector padding.
class ImageFile {
public:
    explicit ImageFile(const std::wstring& path) : m_path(path), m_buffer(kCopyChunk) {}
    ~ImageFile()
    {
        if (m_file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_file);
            ::DeleteFileW(m_path.c_str());   // not finished: nothing half-written stays
        }
    }

    bool Create(std::wstring& error)
    {
        m_file = ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            error = L"cannot write the image " + m_path + L" (error " + std::to_wstring(::GetLastError()) + L")";
        return m_file != INVALID_HANDLE_VALUE;
    }

    bool Write(const void* data, DWORD size, std::wstring& error)
    {
        DWORD written = 0;
        if (::WriteFile(m_file, data, size, &written, nullptr) && written == size)
            return true;
        error = L"cannot write the image " + m_path + L" (error " + std::to_wstring(::GetLastError()) + L")";
        return false;
    }

    // The file's bytes, then zeros to the end of its last sector.
    bool Copy(const std::wstring& source, uint64_t size, std::wstring& error)
    {
        HANDLE input = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (input == INVALID_HANDLE_VALUE) {
            error = L"cannot read " + source + L" (error " + std::to_wstring(::GetLastError()) + L")";
            return false;
        }
        // Exactly the size measured during planning is copied: a short read means the file shrank
        // and fails, and bytes added since planning are not copied, so the planned extents still
        // hold.
        uint64_t left = size;
        bool copied = true;
        while (copied && left > 0) {
            const DWORD wanted = left < kCopyChunk ? DWORD(left) : kCopyChunk;
            DWORD read = 0;
            if (!::ReadFile(input, m_buffer.data(), wanted, &read, nullptr) || read != wanted) {
                error = L"cannot read " + source + L" whole: it changed while the image was written";
                copied = false;
            } else {
                copied = Write(m_buffer.data(), read, error);
                left -= read;
            }
        }
        ::CloseHandle(input);
        // The copy is padded to the sector end: a 5000-byte file needs 1144 zero bytes and a
        // 4096-byte one needs none. The padding is at most 2047 bytes, well inside the buffer.
        const DWORD padding = DWORD((kSectorSize - size % kSectorSize) % kSectorSize);
        if (copied && padding > 0) {
            memset(m_buffer.data(), 0, padding);
            copied = Write(m_buffer.data(), padding, error);
        }
        return copied;
    }

    // Closes the file and keeps it.
    bool Finish(std::wstring& error)
    {
        // The handle is marked closed before anything else, so the destructor will not close or
        // delete the file a second time.
        const bool closed = ::CloseHandle(m_file) != FALSE;
        m_file = INVALID_HANDLE_VALUE;
        if (!closed) {
            ::DeleteFileW(m_path.c_str());
            error = L"cannot write the image " + m_path;
        }
        return closed;
    }

private:
    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::vector<char> m_buffer;
};

bool WriteContent(const ImageOptions& options, SourceNode& root, Layout& layout, const std::wstring& path,
                  std::wstring& error)
{
    // Everything is written in the planned order: metadata up to dataStart, then the boot images
    // in entry order, then the files in layout.files order, each padded to its sector end, so
    // every byte lands at the extent PlanLayout gave it.
    const std::vector<BYTE> metadata = Metadata(root, layout, options.label);
    ImageFile image(path);
    if (!image.Create(error) || !image.Write(metadata.data(), DWORD(metadata.size()), error))
        return false;
    for (size_t i = 0; i < options.bootEntries.size(); ++i) {
        if (!image.Copy(options.bootEntries[i].imagePath, layout.bootImages[i].size, error))
            return false;
    }
    for (const SourceNode* file : layout.files) {
        if (!image.Copy(file->path, file->size, error))
            return false;
    }
    return image.Finish(error);
}
}  // namespace

bool WriteImage(const ImageOptions& options, const std::wstring& isoPath, std::wstring& error)
{
    SourceNode root;
    if (!ReadSourceTree(options.sourceFolder, options.includeHidden, root, error))
        return false;
    std::vector<PlacedBootImage> bootImages;
    if (!ReadBootImages(options.bootEntries, bootImages, error))
        return false;
    Layout layout = PlanLayout(root, bootImages);
    // The image is built under a ".part" name and moved over isoPath only when complete. ImageFile
    // removes the part file after a failed write, and a failed move removes it here.
    const std::wstring partPath = isoPath + L".part";
    if (!WriteContent(options, root, layout, partPath, error))
        return false;
    if (!::MoveFileExW(partPath.c_str(), isoPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = L"cannot put the image at " + isoPath + L" (error " + std::to_wstring(::GetLastError()) + L")";
        ::DeleteFileW(partPath.c_str());
        return false;
    }
    return true;
}

}  // namespace iso
