/*
 * Supplies the pages' shared font description and draws titles centred vertically: DT_CALCRECT
 * measures the wrapped text, then the top moves down by half the spare height.
 */
#include "workflow/PagePaint.h"

LOGFONTW PageFont(int height)
{
    LOGFONTW font = {};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpyW(font.lfFaceName, L"微软雅黑");
    return font;
}

void DrawPageTitle(HDC dc, LPCWSTR text, const RECT& rect)
{
    LOGFONTW logFont = PageFont(-18);
    HFONT font = ::CreateFontIndirectW(&logFont);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetTextColor(dc, RGB(33, 33, 33));
    ::SetBkMode(dc, TRANSPARENT);
    RECT measured = rect;
    ::DrawTextW(dc, text, -1, &measured, DT_WORDBREAK | DT_CALCRECT);
    RECT centred = rect;
    // Example: a 60-pixel rectangle with 20 pixels of text leaves 40, so the top moves down 20;
    // text taller than the rectangle keeps its top.
    const int spare = (rect.bottom - rect.top) - (measured.bottom - measured.top);
    if (spare > 0)
        centred.top += spare / 2;
    ::DrawTextW(dc, text, -1, &centred, DT_WORDBREAK);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
}
