/*
 * Decodes PNG bytes into DecodedPng pixels and refuses any file outside the narrow kind it
 * handles. DecodeSimplePng walks the chunks and checks each one's length and CRC. The header sizes
 * a buffer of filtered rows, which an ImageDataInflater fills from the IDAT chunks. Only after
 * IEND, and only when the inflated data fills that buffer exactly, does Unfilter undo the filters
 * in place and StoreRows copy the rows into blue-green-red order with a 4-byte stride. Any step
 * that fails returns false at once, leaving picture partly written.
 */
#include "controls/PngDecoder.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace {
const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const DWORD kLargestSide = 16384;
const BYTE kColourRgb = 2, kColourRgba = 6;
const BYTE kUnitMetre = 1;

// PNG stores its integers with the most significant byte first.
DWORD ReadBigEndian(const BYTE* bytes)
{
    return (static_cast<DWORD>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

bool IsType(const BYTE* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Chunks that change no pixel. Anything else that may stand in a file of this kind (gamma,
// colour profiles, transparency keys, palettes) is left to GDI+.
bool ChangesNoPixel(const BYTE* type)
{
    return IsType(type, "tEXt") || IsType(type, "zTXt") || IsType(type, "iTXt") || IsType(type, "tIME");
}

// Picks the neighbour nearest to left + up - upLeft, with ties going to left and then to up:
// Paeth(10, 20, 15) estimates 15 and picks upLeft.
int Paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the row filters in place; each row starts with its filter byte.
bool Unfilter(BYTE* rows, int height, size_t rowBytes, size_t pixelBytes)
{
    // Each row is one filter byte followed by rowBytes of pixels. The first row has no row above
    // it, so every filter reads the missing row above as zeros.
    const BYTE* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        BYTE* row = rows + y * (rowBytes + 1);
        const BYTE filter = row[0];
        BYTE* line = row + 1;
        switch (filter) {
        case 0:
            break;
        case 1:
            // The first pixel has no left neighbour, so its bytes keep their value.
            for (size_t i = pixelBytes; i < rowBytes; ++i)
                line[i] = static_cast<BYTE>(line[i] + line[i - pixelBytes]);
            break;
        case 2:
            if (previous)
                for (size_t i = 0; i < rowBytes; ++i)
                    line[i] = static_cast<BYTE>(line[i] + previous[i]);
            break;
        case 3:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
                const int up = previous ? previous[i] : 0;
                // The shift rounds the average down.
                line[i] = static_cast<BYTE>(line[i] + ((left + up) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
                const int up = previous ? previous[i] : 0;
                const int upLeft = previous && i >= pixelBytes ? previous[i - pixelBytes] : 0;
                line[i] = static_cast<BYTE>(line[i] + Paeth(left, up, upLeft));
            }
            break;
        default:
            // A filter type above 4 refuses the file.
            return false;
        }
        previous = line;
    }
    return true;
}

// Inflates the image data, which may be split over several IDAT chunks, into exactly
// the filtered rows' size: less or more data than that refuses the file.
class ImageDataInflater {
public:
    explicit ImageDataInflater(std::vector<BYTE>& rows)
    {
        // The output window is the whole row buffer, so inflate cannot write past it, and
        // avail_out counts the bytes still empty.
        m_ready = inflateInit(&m_stream) == Z_OK;
        m_stream.next_out = rows.data();
        m_stream.avail_out = static_cast<uInt>(rows.size());
    }
    ~ImageDataInflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }

    bool Feed(const BYTE* data, DWORD length)
    {
        if (!m_ready)
            return false;
        // An empty IDAT chunk is accepted even after the stream has ended.
        if (length == 0)
            return true;
        if (m_ended)
            return false;   // data behind the stream's end
        m_stream.next_in = const_cast<BYTE*>(data);
        m_stream.avail_in = length;
        while (m_stream.avail_in > 0) {
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_ended = true;
                // Bytes left over after the stream's end refuse the file.
                return m_stream.avail_in == 0;
            }
            // Once the buffer is full and input remains, inflate reports an error that ends here,
            // so more data than the rows hold refuses the file.
            if (result != Z_OK)
                return false;
        }
        return true;
    }

    // True only when the stream has ended and no byte of the buffer is left unfilled.
    bool Whole() const { return m_ready && m_ended && m_stream.avail_out == 0; }

private:
    z_stream m_stream = {};
    bool m_ready = false;
    bool m_ended = false;
};

void StoreRows(const BYTE* rows, size_t rowBytes, DecodedPng& picture)
{
    const int channels = picture.hasAlpha ? 4 : 3;
    // The assign zeroes the padding at the end of each row: an RGB row 5 pixels wide has 15 bytes
    // of pixels in a stride of 16.
    picture.pixels.assign(static_cast<size_t>(picture.stride) * picture.height, 0);
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* source = rows + y * (rowBytes + 1) + 1;
        BYTE* target = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x, source += channels, target += channels) {
            // PNG gives red, green, blue, while the picture holds blue, green, red.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            if (channels == 4)
                target[3] = source[3];
        }
    }
}
}  // namespace

bool DecodeSimplePng(const BYTE* bytes, int size, DecodedPng& picture)
{
    // The minimum is the signature plus a whole IHDR chunk: 12 bytes of framing and 13 bytes of
    // data.
    if (!bytes || size < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0)
        return false;
    std::vector<BYTE> rows;
    size_t rowBytes = 0, pixelBytes = 0;
    std::unique_ptr<ImageDataInflater> inflater;
    bool headerSeen = false, dataSeen = false, dataEnded = false;
    for (size_t offset = 8;;) {
        // The loop only leaves at IEND, so running out of bytes before it refuses the file.
        if (offset + 12 > static_cast<size_t>(size))
            return false;   // no IEND
        const DWORD length = ReadBigEndian(bytes + offset);
        const BYTE* type = bytes + offset + 4;
        const BYTE* data = type + 4;
        // A chunk is length, type, data and CRC, 12 + length bytes in all. The test is written
        // against the bytes that remain so that a huge length cannot overflow the sum.
        if (length > static_cast<size_t>(size) - offset - 12)
            return false;
        // The CRC covers the type and the data, length + 4 bytes.
        if (ReadBigEndian(data + length) != crc32(crc32(0, nullptr, 0), type, length + 4))
            return false;
        offset += 12 + length;

        if (!headerSeen) {
            if (!IsType(type, "IHDR") || length != 13)
                return false;
            headerSeen = true;
            const DWORD width = ReadBigEndian(data), height = ReadBigEndian(data + 4);
            const BYTE depth = data[8], colour = data[9];
            // Only bit depth 8, RGB or RGBA, and compression, filter and interlace methods of 0
            // pass. The side limit bounds the size of the row buffer.
            if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || depth != 8 ||
                (colour != kColourRgb && colour != kColourRgba) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return false;
            picture.width = static_cast<int>(width);
            picture.height = static_cast<int>(height);
            picture.hasAlpha = colour == kColourRgba;
            pixelBytes = picture.hasAlpha ? 4 : 3;
            rowBytes = width * pixelBytes;
            // Rounds up to a multiple of 4: 15 becomes 16, while 12 stays 12.
            picture.stride = static_cast<int>((rowBytes + 3) & ~static_cast<size_t>(3));
            // Each row gets room for its filter byte in front.
            rows.resize((rowBytes + 1) * height);
            inflater.reset(new ImageDataInflater(rows));
            continue;
        }
        if (IsType(type, "IDAT")) {
            if (dataEnded || !inflater->Feed(data, length))
                return false;
            dataSeen = true;
            continue;
        }
        // Any chunk after the data closes it, so an IDAT chunk that comes after a gap refuses the
        // file.
        if (dataSeen)
            dataEnded = true;
        if (IsType(type, "IEND"))
            break;
        // A pHYs chunk after the data, or of another length, falls through to the refusal below.
        if (IsType(type, "pHYs") && length == 9 && !dataSeen) {
            if (data[8] == kUnitMetre) {
                // Pixels per metre times 0.0254 gives pixels per inch, so 3780 gives 96.012. Other
                // units keep the default of 96.
                picture.dpiX = ReadBigEndian(data) * 0.0254;
                picture.dpiY = ReadBigEndian(data + 4) * 0.0254;
            }
            continue;
        }
        // Any other chunk, whether known or not, refuses the file.
        if (!ChangesNoPixel(type))
            return false;
    }
    // inflater is always set, because IHDR must come before IEND. Whole rejects data that ended
    // short of filling the buffer.
    if (!inflater || !inflater->Whole() || !Unfilter(rows.data(), picture.height, rowBytes, pixelBytes))
        return false;
    StoreRows(rows.data(), rowBytes, picture);
    return true;
}
