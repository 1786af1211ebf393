#pragma once
// A decoder for the kind of PNG the skins are made of: 8-bit RGB or RGBA, not interlaced, no
// colour-space chunks. GDI+ reads those too, but it looks its codec up anew for every picture,
// which costs a window's start more than all its other work. Whatever this decoder is not sure
// to read exactly as GDI+ would (other formats, damaged files) it refuses, and GDI+ decodes it.
#include <windows.h>
#include <vector>

struct DecodedPng {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;   // rows of blue, green, red, alpha; else blue, green, red
    int stride = 0;          // bytes from one row to the next: a multiple of 4
    double dpiX = 96.0;      // from the pHYs chunk when it gives pixels per metre
    double dpiY = 96.0;
    std::vector<BYTE> pixels;
};

// False (and picture unspecified) when the bytes are no PNG of that kind, or not whole.
bool DecodeSimplePng(const BYTE* bytes, int size, DecodedPng& picture);
