#pragma once
// Painting of the pages: through an off-screen bitmap of the window's size, copied once, so
// that the page never flickers through its grey dialog background.
#include <windows.h>
#include "classlib/OffscreenPaint.h"

// The pages' text font: "微软雅黑" of this LOGFONT height, normal weight.
LOGFONTW PageFont(int height);

// A page title: "微软雅黑" 18 pixels, RGB(33, 33, 33), transparent, word-wrapped and vertically
// centred in the rectangle.
void DrawPageTitle(HDC dc, LPCWSTR text, const RECT& rect);
