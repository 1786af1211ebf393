#pragma once
// Pictures the tests save: GDI+'s PNG encoder (GDI+ started by the caller).
#include <cwchar>
#include <string>
#include <vector>
#include "classlib/GdiPlus.h"

namespace testpng {

inline bool PngEncoder(CLSID* clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// The bitmap stays the caller's.
inline bool SaveBitmapPng(HBITMAP bitmap, const std::wstring& path)
{
    CLSID png;
    if (!PngEncoder(&png))
        return false;
    Gdiplus::Bitmap image(bitmap, nullptr);
    return image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

}  // namespace testpng
