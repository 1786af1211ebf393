// The skins' own PNG reader against GDI+'s: what it accepts it must read exactly as GDI+ does
// (GDI+ is the oracle), and whatever it refuses still reaches the screen through GDI+.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>
#include <shlwapi.h>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "controls/PngDecoder.h"
#include "controls/SkinImage.h"

namespace {
// ---- a small PNG writer, for files of every kind the reader must tell apart

std::string BigEndian(DWORD value)
{
    // Writes the value most significant byte first, the order PNG uses for every length, size and
    // CRC; for example 300 becomes the bytes 00 00 01 2C.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return std::string(bytes, 4);
}

// A chunk is the data's length, the four-letter type, the data, then a CRC over the type and data
// but not the length. With goodCrc false the lowest CRC bit is flipped, so the chunk is still well
// formed but fails its check.
std::string Chunk(const char* type, const std::string& data, bool goodCrc = true)
{
    const std::string typed = std::string(type, 4) + data;
    // zlib's crc32, seeded with 0, is the CRC that PNG chunks carry.
    DWORD crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    if (!goodCrc)
        crc ^= 1;
    return BigEndian(static_cast<DWORD>(data.size())) + typed + BigEndian(crc);
}

// IHDR's 13 data bytes are width, height, bit depth, colour type, compression method 0, filter
// method 0 and the interlace flag.
std::string Header(int width, int height, int depth, int colour, int interlace = 0)
{
    return Chunk("IHDR", BigEndian(width) + BigEndian(height) +
                             std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0,
                                         static_cast<char>(interlace)});
}

// Paeth predicts from whichever neighbour is closest to left + up - upLeft, with ties going to
// left first, then up. For example, left 10, up 20 and upLeft 5 give p = 25 and distances 15, 5
// and 20, so up (20) wins.
int PaethOf(int left, int up, int upLeft)
{
    const int p = left + up - upLeft, a = std::abs(p - left), b = std::abs(p - up), c = std::abs(p - upLeft);
    return a <= b && a <= c ? left : b <= c ? up : upLeft;
}

// Rows of 8-bit samples (a gradient with a varying alpha), row y filtered with filters[y % n].
std::string FilteredRows(int width, int height, int channels, const std::vector<int>& filters)
{
    const int rowBytes = width * channels;
    std::vector<std::vector<int>> raw(height, std::vector<int>(rowBytes));
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < rowBytes; ++i)
            raw[y][i] = (y * 37 + i * 11 + (i % channels) * 70) & 0xFF;
    std::string out;
    for (int y = 0; y < height; ++y) {
        // Filters are used in turn; with {0, 1, 2, 3, 4} over 10 rows, each type filters two rows.
        const int filter = filters[y % filters.size()];
        out += static_cast<char>(filter);
        for (int i = 0; i < rowBytes; ++i) {
            // Neighbours outside the image count as 0, as PNG requires for the first row and the
            // first pixel of each row.
            const int left = i >= channels ? raw[y][i - channels] : 0;
            const int up = y > 0 ? raw[y - 1][i] : 0;
            const int upLeft = y > 0 && i >= channels ? raw[y - 1][i - channels] : 0;
            // Slot 5 predicts 0, so a filter type above 4 still writes its own byte as the row's
            // filter byte, followed by the unchanged samples: data that a reader has to refuse.
            const int predicted[] = {0, left, up, (left + up) / 2, PaethOf(left, up, upLeft), 0};
            // The stored byte is the sample minus its prediction, modulo 256.
            out += static_cast<char>((raw[y][i] - predicted[filter < 5 ? filter : 5]) & 0xFF);
        }
    }
    return out;
}

std::string Compress(const std::string& data)
{
    // compressBound gives the worst-case size; compress replaces size with the length it actually
    // wrote, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

const std::string kSignature("\x89PNG\r\n\x1A\n", 8);

std::string Png(const std::string& header, const std::string& before, const std::string& compressed,
                int dataChunks = 1, bool end = true)
{
    std::string png = kSignature + header + before;
    // With one piece of size / dataChunks + 1 bytes, the data fills at most dataChunks IDAT
    // chunks; 100 bytes over 3 chunks gives pieces of 34, 34 and 32. With dataChunks 1 the whole
    // stream goes in a single chunk.
    const size_t piece = compressed.size() / dataChunks + 1;
    for (size_t at = 0; at < compressed.size(); at += piece)
        png += Chunk("IDAT", compressed.substr(at, piece));
    // With end false the IEND chunk is left off, which gives the "no end" case.
    return end ? png + Chunk("IEND", "") : png;
}

std::string Rgba(int width, int height, const std::vector<int>& filters = {0, 1, 2, 3, 4})
{
    return Compress(FilteredRows(width, height, 4, filters));
}

// ---- comparing two images pixel for pixel

Gdiplus::Image* DecodeWithGdiplus(const std::string& bytes)
{
    // The caller owns the returned image; a failed decode still yields an object whose
    // GetLastStatus tells what went wrong.
    IStream* stream = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    auto* image = new Gdiplus::Bitmap(stream);
    stream->Release();
    return image;
}

std::vector<BYTE> ArgbPixels(Gdiplus::Image* image)
{
    // LockBits converts to 32bpp ARGB, so both images are compared in one layout whatever their
    // own formats; an empty vector means the lock failed.
    auto* bitmap = static_cast<Gdiplus::Bitmap*>(image);
    Gdiplus::Rect whole(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
    Gdiplus::BitmapData data = {};
    if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return {};
    std::vector<BYTE> pixels;
    for (UINT y = 0; y < data.Height; ++y) {
        // Rows are copied one by one because Stride can be wider than Width * 4, and any padding
        // must not take part in the comparison.
        const BYTE* row = static_cast<const BYTE*>(data.Scan0) + static_cast<int>(y) * data.Stride;
        pixels.insert(pixels.end(), row, row + data.Width * 4);
    }
    bitmap->UnlockBits(&data);
    return pixels;
}

void ExpectSameImage(Gdiplus::Image* expected, Gdiplus::Image* actual, const std::string& what)
{
    ASSERT_NE(nullptr, expected) << what;
    ASSERT_NE(nullptr, actual) << what;
    // The two statuses must match, so a file that GDI+ refuses must be refused through the other
    // route as well; when both have failed there is nothing further to compare.
    ASSERT_EQ(expected->GetLastStatus(), actual->GetLastStatus()) << what;
    if (expected->GetLastStatus() != Gdiplus::Ok)
        return;
    EXPECT_EQ(expected->GetPixelFormat(), actual->GetPixelFormat()) << what;
    EXPECT_EQ(expected->GetWidth(), actual->GetWidth()) << what;
    EXPECT_EQ(expected->GetHeight(), actual->GetHeight()) << what;
    // A small tolerance lets the resolutions, which are floats, differ by rounding.
    EXPECT_NEAR(expected->GetHorizontalResolution(), actual->GetHorizontalResolution(), 0.01) << what;
    EXPECT_NEAR(expected->GetVerticalResolution(), actual->GetVerticalResolution(), 0.01) << what;
    EXPECT_TRUE(ArgbPixels(expected) == ArgbPixels(actual)) << what << ": the pixels differ";
}

// CreateImageFromBuffer takes a malloc'ed copy.
Gdiplus::Image* CreateFromCopy(const std::string& bytes)
{
    BYTE* copy = static_cast<BYTE*>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return CreateImageFromBuffer(copy, static_cast<int>(bytes.size()));
}

// Each case records whether DecodeSimplePng should take the file itself. Whatever the verdict,
// CreateImageFromBuffer must give the same status, format, size, resolution and pixels as GDI+
// reading the bytes alone.
TEST(PngDecoderTest, ReadsWhatItAcceptsAsGdiplusDoesAndLeavesTheRestToGdiplus)
{
    const std::string rgba = Rgba(7, 10);
    // The pHYs data is the x and y pixels per unit, then unit 1; x and y differ, so a swapped axis
    // would show.
    const std::string physical = Chunk("pHYs", BigEndian(5906) + BigEndian(2835) + std::string(1, '\x01'));
    const std::string palette = Chunk("PLTE", std::string("\xFF\x00\x00\x00\xFF\x00", 6));
    // Rows that are filtered with type 0 but left uncompressed; placed after a GIF header they
    // form a file with no PNG signature.
    const std::string wholeRows = FilteredRows(7, 10, 4, {0});
    const struct {
        const char* what;
        std::string png;
        bool accepted;
    } cases[] = {
        {"RGBA, every filter type", Png(Header(7, 10, 8, 6), "", rgba), true},
        {"RGB, rows not a whole number of words", Png(Header(5, 6, 8, 2), "", Compress(FilteredRows(5, 6, 3, {4, 3, 2, 1, 0}))), true},
        {"data over three chunks", Png(Header(7, 10, 8, 6), "", rgba, 3), true},
        {"text and time", Png(Header(7, 10, 8, 6), Chunk("tEXt", std::string("Title\0skin", 10)) +
                                                       Chunk("tIME", std::string(7, '\x01')), rgba), true},
        {"a resolution in pixels per metre", Png(Header(7, 10, 8, 6), physical, rgba), true},
        {"palette", Png(Header(4, 2, 8, 3), palette, Compress(std::string("\0\0\1\0\1\0\0\1\0\1", 10))), false},
        {"grey", Png(Header(5, 6, 8, 0), "", Compress(FilteredRows(5, 6, 1, {1}))), false},
        {"grey with alpha", Png(Header(5, 6, 8, 4), "", Compress(FilteredRows(5, 6, 2, {2}))), false},
        {"16 bits a sample", Png(Header(3, 2, 16, 6), "", Compress(FilteredRows(6, 2, 4, {0}))), false},
        {"interlaced", Png(Header(1, 1, 8, 6, 1), "", Compress(std::string("\0\x10\x20\x30\x40", 5))), false},
        {"gamma", Png(Header(7, 10, 8, 6), Chunk("gAMA", BigEndian(45455)), rgba), false},
        {"transparency key", Png(Header(5, 6, 8, 2), Chunk("tRNS", std::string(6, '\0')),
                                 Compress(FilteredRows(5, 6, 3, {0}))), false},
        {"a damaged chunk", kSignature + Header(7, 10, 8, 6) + Chunk("IDAT", rgba, false) + Chunk("IEND", ""), false},
        {"data cut short", Png(Header(7, 10, 8, 6), "", rgba.substr(0, rgba.size() - 9)), false},
        {"rows missing", Png(Header(7, 11, 8, 6), "", rgba), false},
        {"more rows than the header's", Png(Header(7, 9, 8, 6), "", rgba), false},
        {"no end", Png(Header(7, 10, 8, 6), "", rgba, 1, false), false},
        {"an unknown filter", Png(Header(7, 10, 8, 6), "", Compress(FilteredRows(7, 10, 4, {5}))), false},
        {"no PNG", "GIF89a" + wholeRows, false},
    };
    for (const auto& c : cases) {
        DecodedPng picture;
        EXPECT_EQ(c.accepted, DecodeSimplePng(reinterpret_cast<const BYTE*>(c.png.data()),
                                              static_cast<int>(c.png.size()), picture))
            << c.what;
        std::unique_ptr<Gdiplus::Image> expected(DecodeWithGdiplus(c.png));
        std::unique_ptr<Gdiplus::Image> actual(CreateFromCopy(c.png));
        ExpectSameImage(expected.get(), actual.get(), c.what);
        // ExpectSameImage passes when both decodes fail, so an accepted file must also have
        // decoded successfully.
        if (c.accepted) {
            EXPECT_EQ(Gdiplus::Ok, actual->GetLastStatus()) << c.what;
        }
    }
}

TEST(PngDecoderTest, EverySkinOfTheProgramIsReadWithoutGdiplusAndAsGdiplusReadsIt)
{
    // Loads the resource pack in the same way the program does at startup.
    LoadResourcePackAtStartup(theApp);
    CResourceZip& pack = theApp.m_resourcePack;
    ZipItemInfo summary;
    // The summary item's index field serves as the entry count for the loop below.
    ASSERT_EQ(kZipOk, ZipGetItem(pack.m_hZip, kZipSummaryIndex, &summary));
    int skins = 0;
    for (int index = 0; index < summary.index; ++index) {
        ZipItemInfo info;
        ASSERT_TRUE(pack.GetEntryInfo(index, &info));
        const std::wstring name = info.name;
        // Only names ending in ".png", in any case, are skins here; other entries are skipped.
        if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".png") != 0)
            continue;
        BYTE* bytes = static_cast<BYTE*>(pack.UnzipEntry(index));
        ASSERT_NE(nullptr, bytes);
        // The entry is copied into a string so the unzipped buffer can be freed at once with
        // std::free.
        const std::string png(reinterpret_cast<const char*>(bytes), info.uncompressedSize);
        std::free(bytes);
        const std::string what(name.begin(), name.end());
        // A null result means DecodeSimplePngImage refused the file, so the image would have come
        // through GDI+ instead.
        std::unique_ptr<Gdiplus::Image> ours(DecodeSimplePngImage(reinterpret_cast<const BYTE*>(png.data()),
                                                                   static_cast<int>(png.size())));
        EXPECT_NE(nullptr, ours) << what << " would go to GDI+'s slow path";
        std::unique_ptr<Gdiplus::Image> expected(DecodeWithGdiplus(png));
        ExpectSameImage(expected.get(), ours.get(), what);
        ++skins;
    }
    // Without this check, a pack holding no PNG would pass without testing anything.
    EXPECT_GT(skins, 0) << "the pack holds no skin";
}
}  // namespace
