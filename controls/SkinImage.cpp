/*
 * Loads skin pictures by entry name through a replaceable reader function and turns their bytes
 * into GDI+ images. Names are normalized and then passed to g_readSkinEntry, which reads the
 * resource pack unless a test has swapped it. CreateImageFromBuffer first tries
 * DecodeSimplePngImage and, if that fails, falls back to a GDI+ image over a stream. Both paths
 * take ownership of the buffer and free it.
 */
#include "controls/SkinImage.h"
#include <cstdlib>
#include <cstring>
#include "app/VarnixApp.h"
#include "controls/PngDecoder.h"

namespace {
BYTE* ReadFromResourcePack(LPCWSTR name, int* size)
{
    return theApp.ReadPackEntry(name, size);
}

// Set once before the windows that draw skins exist (tests only), then only read.
SkinEntryReader g_readSkinEntry = &ReadFromResourcePack;

BYTE* ReadSkinEntry(CString name, int* size)
{
    // Pack entries use forward slashes, so a backslashed name such as "res\next1.png" finds the
    // same entry.
    name.Replace(L'\\', L'/');
    int entrySize = 0;
    BYTE* bytes = g_readSkinEntry(name, &entrySize);
    // Callers get a size of 0 whenever the reader returns no bytes, whatever the reader left in
    // entrySize.
    if (!bytes)
        entrySize = 0;
    if (size)
        *size = entrySize;
    return bytes;
}
}  // namespace

SkinEntryReader SetSkinEntryReader(SkinEntryReader reader)
{
    const SkinEntryReader previous = g_readSkinEntry;
    // A null reader restores the pack reader, so g_readSkinEntry is never null.
    g_readSkinEntry = reader ? reader : &ReadFromResourcePack;
    return previous;
}

BYTE* LoadSkinData(CString name, int* size)
{
    return ReadSkinEntry(name, size);
}

Gdiplus::Image* LoadSkinImage(CString name)
{
    int size = 0;
    BYTE* bytes = ReadSkinEntry(name, &size);
    if (!bytes)
        return nullptr;
    return CreateImageFromBuffer(bytes, size);
}

Gdiplus::Bitmap* DecodeSimplePngImage(const BYTE* bytes, int size)
{
    DecodedPng picture;
    if (!DecodeSimplePng(bytes, size, picture))
        return nullptr;
    // Only pictures with alpha get a 32-bit format; the others stay at 24 bits.
    const Gdiplus::PixelFormat format = picture.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    auto* bitmap = new Gdiplus::Bitmap(picture.width, picture.height, format);
    Gdiplus::Rect whole(0, 0, picture.width, picture.height);
    Gdiplus::BitmapData data = {};
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok ||
        bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, format, &data) != Gdiplus::Ok) {
        delete bitmap;
        return nullptr;
    }
    // Rows are copied one at a time, because the decoder's stride and the GDI+ stride may differ;
    // only the pixel bytes of each row are copied.
    const size_t rowBytes = static_cast<size_t>(picture.width) * (picture.hasAlpha ? 4 : 3);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(static_cast<BYTE*>(data.Scan0) + y * data.Stride,
                    picture.pixels.data() + static_cast<size_t>(y) * picture.stride, rowBytes);
    bitmap->UnlockBits(&data);
    // The decoded resolution is carried over, so the picture is measured as GDI+ would measure the
    // same PNG.
    bitmap->SetResolution(static_cast<Gdiplus::REAL>(picture.dpiX), static_cast<Gdiplus::REAL>(picture.dpiY));
    return bitmap;
}

Gdiplus::Image* CreateImageFromBuffer(BYTE* buffer, int size)
{
    if (Gdiplus::Bitmap* bitmap = DecodeSimplePngImage(buffer, size)) {
        std::free(buffer);
        return bitmap;
    }
    // A size of 0 still allocates one byte, and nothing is copied into it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
    if (block && buffer && size > 0) {
        std::memcpy(::GlobalLock(block), buffer, size);
        ::GlobalUnlock(block);
    }
    std::free(buffer);
    IStream* stream = nullptr;
    // With TRUE the stream owns the block and frees it on its last release; the block is freed
    // here only when no stream was made.
    if (block && ::CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
        ::GlobalFree(block);
        stream = nullptr;
    }
    // GDI+ keeps its own reference to the stream for as long as the image needs it.
    auto* image = new Gdiplus::Image(stream);   // GDI+'s own allocator: null, not a throw
    if (stream)
        stream->Release();
    return image;
}
