#include "controls/SkinImage.h"
#include <cstdlib>
#include <cstring>
#include "app/VarnixApp.h"

namespace {
BYTE* ReadFromResourcePack(LPCWSTR name, int* size)
{
    return theApp.ReadPackEntry(name, size);
}

// Set once before the windows that draw skins exist (tests only), then only read.
SkinEntryReader g_readSkinEntry = &ReadFromResourcePack;

BYTE* ReadSkinEntry(CString name, int* size)
{
    name.Replace(L'\\', L'/');
    int entrySize = 0;
    BYTE* bytes = g_readSkinEntry(name, &entrySize);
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

Gdiplus::Image* CreateImageFromBuffer(BYTE* buffer, int size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
    if (block && buffer && size > 0) {
        std::memcpy(::GlobalLock(block), buffer, size);
        ::GlobalUnlock(block);
    }
    std::free(buffer);
    IStream* stream = nullptr;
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
