/*
 * Creates and frees the GDI font held in m_hObject. Each Create* call first frees any font already
 * held, through DeleteObject. The point-size paths fill a LOGFONTW and end in CreateFontIndirect.
 */
#include "classlib/CFont.h"
#include <cstdlib>
#include <cwchar>

BOOL CFont::CreateFontIndirect(const LOGFONTW* logFont)
{
    DeleteObject();
    m_hObject = ::CreateFontIndirectW(logFont);
    return m_hObject != nullptr;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCWSTR faceName, HDC hDC)
{
    LOGFONTW logFont = {};
    logFont.lfCharSet = DEFAULT_CHARSET;
    // lfHeight briefly holds tenths of a point here; CreatePointFontIndirect replaces it with a
    // height in the DC's logical units.
    logFont.lfHeight = pointSizeTenths;
    if (faceName)
        ::wcsncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&logFont, hDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* logFont, HDC hDC)
{
    HDC dc = hDC ? hDC : ::GetDC(nullptr);
    LOGFONTW sized = *logFont;
    // Example: 120 tenths (12 pt) at 96 dpi gives MulDiv(96, 120, 720) = 16 device pixels.
    // Converting both this point and the origin and subtracting turns that span into logical
    // units. The negative sign asks GDI to match the character height rather than the cell height.
    POINT height = {0, ::MulDiv(::GetDeviceCaps(dc, LOGPIXELSY), logFont->lfHeight, 720)};
    POINT origin = {0, 0};
    ::DPtoLP(dc, &height, 1);
    ::DPtoLP(dc, &origin, 1);
    sized.lfHeight = -std::abs(height.y - origin.y);
    // The screen DC is released only when it was borrowed here, not when the caller passed one.
    if (!hDC)
        ::ReleaseDC(nullptr, dc);
    return CreateFontIndirect(&sized);
}

BOOL CFont::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}
