#pragma once
// A GDI font owned by this object. Point sizes are tenths of a point, converted to pixels at
// the screen's (or the given DC's) vertical resolution, as MFC does.
#include <windows.h>

class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONTW* logFont);
    BOOL CreatePointFont(int pointSizeTenths, LPCWSTR faceName, HDC hDC = nullptr);
    // logFont->lfHeight holds tenths of a point.
    BOOL CreatePointFontIndirect(const LOGFONTW* logFont, HDC hDC = nullptr);
    int GetLogFont(LOGFONTW* logFont) const
    {
        return ::GetObjectW(m_hObject, sizeof(LOGFONTW), logFont);
    }
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }

    HFONT m_hObject = nullptr;
};
