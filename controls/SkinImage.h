#pragma once
// Every picture of the interface is an entry of the resource pack, looked up by the end of its
// name ("res/next1.png", or just "Point-gray.png"); a backslash in a name counts as a slash.
#include <windows.h>
#include "classlib/CString.h"
#include "classlib/GdiPlus.h"

// A new image (the caller deletes it), or null when the pack has no such entry.
Gdiplus::Image* LoadSkinImage(CString name);
// The entry's bytes in a buffer that the caller releases with free(), or null; size receives
// their count (0 when there is none).
BYTE* LoadSkinData(CString name, int* size);
// An image over a copy of the bytes; the buffer itself is released with free(). Bytes that
// GDI+ cannot decode still give an image, whose drawing does nothing.
Gdiplus::Image* CreateImageFromBuffer(BYTE* buffer, int size);
// A bitmap of a PNG that DecodeSimplePng reads (the caller deletes it), or null: GDI+ must
// decode those bytes itself. The picture is the one GDI+ would give, pixel for pixel.
Gdiplus::Bitmap* DecodeSimplePngImage(const BYTE* bytes, int size);

// Where skin entries come from: the application's resource pack, unless a test put its own
// reader in place. Returns the reader that was in place; null puts the pack back.
using SkinEntryReader = BYTE* (*)(LPCWSTR name, int* size);
SkinEntryReader SetSkinEntryReader(SkinEntryReader reader);
