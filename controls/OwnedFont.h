#pragma once
// The controls' font setters share one step: the old font goes first, and a font that cannot
// be made leaves the control with none (the system font).
#include "classlib/CFont.h"

template <typename Make>
CFont* ReplaceOwnedFont(CFont*& font, Make make)
{
    delete font;
    font = new CFont;
    if (!make(*font)) {
        delete font;
        font = nullptr;
    }
    return font;
}

// A point font (size in points) with the weight and slant asked for, as the button-like
// controls make it.
inline BOOL MakeStyledPointFont(CFont& font, int points, LPCWSTR face, BOOL bold, BOOL italic)
{
    CFont plain;
    if (!plain.CreatePointFont(points * 10, face))
        return FALSE;
    LOGFONTW logFont = {};
    plain.GetLogFont(&logFont);
    if (bold)
        logFont.lfWeight = FW_BOLD;
    if (italic)
        logFont.lfItalic = TRUE;
    return font.CreateFontIndirect(&logFont);
}

// A font of this LOGFONT height and face, everything else zero.
inline BOOL MakeStyledHeightFont(CFont& font, int height, LPCWSTR face, BOOL bold, BOOL italic)
{
    LOGFONTW logFont = {};
    logFont.lfHeight = height;
    if (face)
        ::lstrcpynW(logFont.lfFaceName, face, LF_FACESIZE);
    if (bold)
        logFont.lfWeight = FW_BOLD;
    if (italic)
        logFont.lfItalic = TRUE;
    return font.CreateFontIndirect(&logFont);
}
