#pragma once
// Painting through an off-screen bitmap of the window's size, copied to the screen once, so
// that a window never flickers through its background.
//
// When the whole window waits to be painted (its first paint, a full redraw), its children that
// print like they paint (CWnd::PrintsLikeItPaints) are drawn into the same bitmap and lose their
// own paint. Under Wine every window's own paint costs several trips to the window server (its
// update region, its device context, its visible region): on a page of fifty controls that made
// most of the page's first appearance.
#include <windows.h>
#include <functional>

// paint draws the window's own picture into dc, which holds its client area at the origin.
void PaintOffscreen(HWND window, const std::function<void(HDC dc, const RECT& client)>& paint);
