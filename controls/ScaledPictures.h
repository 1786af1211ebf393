#pragma once
// Skin pictures that a list draws again and again at the same sizes: each is stretched by GDI+
// once, into a premultiplied bitmap of its drawn size, and blended by GDI on every paint after
// that (stretching with GDI+ on every paint costs a scrolled list most of its frame time).
#include <windows.h>
#include <vector>
#include "classlib/GdiPlus.h"

class CScaledPictures {
public:
    CScaledPictures() = default;
    ~CScaledPictures();
    CScaledPictures(const CScaledPictures&) = delete;
    CScaledPictures& operator=(const CScaledPictures&) = delete;

    // The picture stretched over (x, y, width, height) with its transparency; a missing or
    // undecodable picture draws nothing.
    void Draw(HDC dc, Gdiplus::Image* image, int x, int y, int width, int height);
    void Clear();

private:
    struct Entry {
        Gdiplus::Image* image;
        int width;
        int height;
        HBITMAP bitmap;   // null when the picture could not be drawn
    };
    HBITMAP Scale(Gdiplus::Image* image, int width, int height);

    std::vector<Entry> m_entries;
};
