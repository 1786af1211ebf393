/*
 * Lists the files and folders an ISO 9660 image holds without extracting them. ReadIsoContents
 * scans the volume descriptors from sector 16 and keeps the first primary descriptor and the first
 * Joliet supplementary one. It uses Joliet for the label and the tree when it is present.
 * TreeReader then walks the directory records from the root record, adding each entry's path, byte
 * offset and size to contents.entries. Finally every file's bytes are checked against the image
 * size. ImageFile keeps one read-only handle, closed in its destructor.
 */
#include "standins/ultraiso/IsoImage.h"
#include <set>

namespace {
const unsigned kSectorBytes = 2048;
const unsigned kFirstDescriptorSector = 16;
// The scan stops after this many descriptors even when no terminator is met.
const unsigned kMaxDescriptors = 64;
const unsigned kMaxDepth = 64;
const BYTE kPrimaryDescriptor = 1;
const BYTE kSupplementaryDescriptor = 2;
const BYTE kTerminator = 255;
const BYTE kFolderFlag = 0x02;

class ImageFile {
public:
    // A failed open leaves INVALID_HANDLE_VALUE, which IsOpen tests.
    explicit ImageFile(const std::wstring& path)
        : m_handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~ImageFile()
    {
        if (IsOpen())
            ::CloseHandle(m_handle);
    }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    unsigned long long Size() const
    {
        LARGE_INTEGER size = {};
        // Gives 0 when the size cannot be read.
        return ::GetFileSizeEx(m_handle, &size) ? static_cast<unsigned long long>(size.QuadPart) : 0;
    }

    // bytes always ends up length long; true only when every byte was read, so a range crossing
    // the end of the file fails.
    bool Read(unsigned long long offset, size_t length, std::vector<BYTE>& bytes) const
    {
        bytes.assign(length, 0);
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        return ::SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN) &&
               ::ReadFile(m_handle, bytes.data(), static_cast<DWORD>(length), &read, nullptr) && read == length;
    }

private:
    HANDLE m_handle;
};

DWORD LittleEndian32(const BYTE* bytes)
{
    // The top byte is widened before its shift so a value of 0x80 or more does not overflow a
    // signed int; bytes 00 08 00 00 give 2048.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

// Joliet texts are UCS-2, big-endian.
std::wstring JolietText(const BYTE* bytes, size_t length)
{
    std::wstring text;
    // Pairs are read high byte first, 0x00 0x41 giving L'A'; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < length; i += 2)
        text.push_back(static_cast<wchar_t>((bytes[i] << 8) | bytes[i + 1]));
    return text;
}

std::wstring AsciiText(const BYTE* bytes, size_t length)
{
    // Each byte becomes one wchar_t of the same value.
    return std::wstring(bytes, bytes + length);
}

std::wstring TrimmedLabel(std::wstring label)
{
    // The set is built with an explicit length, since a plain literal would end at its NUL;
    // trailing spaces and NULs are both trimmed.
    const size_t end = label.find_last_not_of(std::wstring(L" \0", 2));
    return end == std::wstring::npos ? std::wstring() : label.substr(0, end + 1);
}

bool IsJolietDescriptor(const BYTE* descriptor)
{
    // The escape sequence of UCS-2 level 1, 2 or 3.
    const BYTE* escape = descriptor + 88;
    // The escape sequences begin at offset 88 of a supplementary descriptor; "%/@", "%/C" and
    // "%/E" mark Joliet.
    return escape[0] == '%' && escape[1] == '/' && (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
}

// A name of one record, without its version; empty when the name may not become a path part.
std::wstring FileNameOf(const BYTE* record, bool joliet)
{
    // Byte 32 holds the name length and the name starts at byte 33.
    const size_t length = record[32];
    std::wstring name = joliet ? JolietText(record + 33, length) : AsciiText(record + 33, length);
    const size_t semicolon = name.rfind(L';');
    if (semicolon != std::wstring::npos)
        name.erase(semicolon);
    // A primary name with no extension, such as "README.", loses its dot.
    if (!joliet && !name.empty() && name.back() == L'.')
        name.pop_back();
    // Names that are empty, "." or "..", or hold a separator or colon are refused, so no path part
    // leaves its folder.
    if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:") != std::wstring::npos)
        return std::wstring();
    for (wchar_t c : name) {
        if (c < 0x20)
            return std::wstring();
    }
    return name;
}

class TreeReader {
public:
    TreeReader(const ImageFile& image, bool joliet, IsoContents& contents)
        : m_image(image), m_joliet(joliet), m_contents(contents)
    {
    }

    bool ReadFolder(DWORD sector, DWORD length, const std::wstring& path, unsigned depth, std::wstring& error)
    {
        // A folder sector met a second time fails, so a record pointing back at an ancestor cannot
        // loop.
        if (depth > kMaxDepth || !m_visited.insert(sector).second) {
            error = L"the image's folders loop or nest too deep";
            return false;
        }
        std::vector<BYTE> bytes;
        // The whole listing is read at once; position is then an offset from the folder's first
        // sector.
        if (!m_image.Read(static_cast<unsigned long long>(sector) * kSectorBytes, length, bytes)) {
            error = L"a folder of the image lies beyond its end";
            return false;
        }
        size_t position = 0;
        while (position < bytes.size()) {
            const size_t recordLength = bytes[position];
            if (recordLength == 0) {
                // Records never cross a sector: the rest of this one is padding.
                position = (position / kSectorBytes + 1) * kSectorBytes;
                continue;
            }
            // Thirty-three fixed bytes and at least one name byte make 34; the name must fit
            // inside the record, and the record inside the listing.
            if (recordLength < 34 || position + recordLength > bytes.size() || 33u + bytes[position + 32] > recordLength) {
                error = L"a folder record of the image is damaged";
                return false;
            }
            const BYTE* record = &bytes[position];
            position += recordLength;
            const size_t nameLength = record[32];
            // One-byte names 0 and 1 are the folder itself and its parent.
            if (nameLength == 1 && (record[33] == 0 || record[33] == 1))
                continue;   // the folder itself and its parent
            const std::wstring name = FileNameOf(record, m_joliet);
            if (name.empty()) {
                error = L"the image holds a name that is no file name";
                return false;
            }
            IsoEntry entry;
            entry.path = path.empty() ? name : path + L"\\" + name;
            // Bit 0x02 of byte 25 marks a folder.
            entry.isFolder = (record[25] & kFolderFlag) != 0;
            // The extent's sector times 2048: sector 100 gives offset 204800.
            entry.offset = static_cast<unsigned long long>(LittleEndian32(record + 2)) * kSectorBytes;
            // Byte 10 holds the data length; for a folder it is the length of its listing, read by
            // the recursive call.
            entry.size = LittleEndian32(record + 10);
            m_contents.entries.push_back(entry);
            if (entry.isFolder &&
                !ReadFolder(LittleEndian32(record + 2), LittleEndian32(record + 10), entry.path, depth + 1, error))
                return false;
        }
        return true;
    }

private:
    const ImageFile& m_image;
    bool m_joliet;
    IsoContents& m_contents;
    std::set<DWORD> m_visited;
};
}  // namespace

// Folders add nothing; only file sizes are summed.
unsigned long long IsoContents::FileBytes() const
{
    unsigned long long total = 0;
    for (const IsoEntry& entry : entries)
        total += entry.isFolder ? 0 : entry.size;
    return total;
}

bool ReadIsoContents(const std::wstring& imagePath, IsoContents& contents, std::wstring& error)
{
    // Cleared first so entries from an earlier read do not remain.
    contents = IsoContents();
    ImageFile image(imagePath);
    if (!image.IsOpen()) {
        error = L"cannot open the image " + imagePath;
        return false;
    }
    std::vector<BYTE> primary, joliet, descriptor;
    for (unsigned sector = kFirstDescriptorSector; sector < kFirstDescriptorSector + kMaxDescriptors; ++sector) {
        // A sector that cannot be read or lacks "CD001" ends the scan, as does the terminator
        // below.
        if (!image.Read(static_cast<unsigned long long>(sector) * kSectorBytes, kSectorBytes, descriptor) ||
            memcmp(&descriptor[1], "CD001", 5) != 0)
            break;
        if (descriptor[0] == kTerminator)
            break;
        // Only the first primary and the first Joliet descriptor are kept; later ones are ignored.
        if (descriptor[0] == kPrimaryDescriptor && primary.empty())
            primary = descriptor;
        else if (descriptor[0] == kSupplementaryDescriptor && joliet.empty() && IsJolietDescriptor(descriptor.data()))
            joliet = descriptor;
    }
    if (primary.empty()) {
        error = L"no ISO 9660 image: " + imagePath;
        return false;
    }
    const bool useJoliet = !joliet.empty();
    const std::vector<BYTE>& chosen = useJoliet ? joliet : primary;
    // The volume label is the 32 bytes at offset 40: 32 characters on the primary side, 16 UCS-2
    // characters under Joliet.
    contents.volumeLabel = TrimmedLabel(useJoliet ? JolietText(&chosen[40], 32) : AsciiText(&chosen[40], 32));
    // The root folder's record lies at offset 156 of the descriptor.
    const BYTE* root = &chosen[156];
    TreeReader reader(image, useJoliet, contents);
    if (!reader.ReadFolder(LittleEndian32(root + 2), LittleEndian32(root + 10), std::wstring(), 0, error))
        return false;
    // A file's bytes must lie inside the image.
    const unsigned long long imageSize = image.Size();
    for (const IsoEntry& entry : contents.entries) {
        // offset plus size must fit: at offset 204800, a 5000-byte file needs an image of at least
        // 209800 bytes.
        if (!entry.isFolder && entry.offset + entry.size > imageSize) {
            error = L"a file of the image lies beyond its end: " + entry.path;
            return false;
        }
    }
    return true;
}
