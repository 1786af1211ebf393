/*
 * Draws skin pictures through a cache keyed on the picture pointer and its drawn size. On a miss,
 * Draw has Scale render the picture once with GDI+ into a 32-bit top-down DIB section, and every
 * later call alpha-blends that bitmap with GDI. Entries stay until Clear deletes their bitmaps,
 * which the destructor also does.
 */
#include "controls/ScaledPictures.h"

CScaledPictures::~CScaledPictures()
{
    Clear();
}

void CScaledPictures::Clear()
{
    for (const Entry& entry : m_entries) {
        if (entry.bitmap)
            ::DeleteObject(entry.bitmap);
    }
    m_entries.clear();
}

HBITMAP CScaledPictures::Scale(Gdiplus::Image* image, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down, as GDI+ lays out its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    Gdiplus::Status drawn;
    {
        // The GDI+ bitmap writes straight into the DIB's memory as premultiplied ARGB with a
        // stride of width * 4, which is the form AlphaBlend with AC_SRC_ALPHA expects.
        Gdiplus::Bitmap target(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
        Gdiplus::Graphics graphics(&target);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        drawn = graphics.DrawImage(image, 0, 0, width, height);
    }
    if (drawn != Gdiplus::Ok) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

void CScaledPictures::Draw(HDC dc, Gdiplus::Image* image, int x, int y, int width, int height)
{
    if (!image || width <= 0 || height <= 0)
        return;
    HBITMAP bitmap = nullptr;
    bool found = false;
    for (const Entry& entry : m_entries) {
        if (entry.image == image && entry.width == width && entry.height == height) {
            bitmap = entry.bitmap;
            found = true;
            break;
        }
    }
    // A failed scaling is stored as well, with a null bitmap, so that picture at that size is not
    // scaled again on every paint.
    if (!found) {
        bitmap = Scale(image, width, height);
        m_entries.push_back({image, width, height, bitmap});
    }
    if (!bitmap)
        return;
    HDC source = ::CreateCompatibleDC(dc);
    const HGDIOBJ old = ::SelectObject(source, bitmap);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, x, y, width, height, source, 0, 0, width, height, blend);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}
