#pragma once
// What the two OS lists share as windows: their window class, the vertical scroll bar that
// measures their content, leave tracking, the double-buffered paint, and the row drawing
// steps (background, separator, texts, pictures).
#include "classlib/CDC.h"
#include "classlib/CFont.h"
#include "classlib/CList.h"
#include "classlib/CPaintDC.h"
#include "classlib/CString.h"
#include "classlib/CWnd.h"
#include "classlib/GdiPlus.h"
#include "controls/MyMemDC.h"
#include "controls/OsListGeometry.h"

namespace oslist {

constexpr COLORREF kSelectedBackground = RGB(197, 227, 255);
constexpr COLORREF kHoverBackground = RGB(210, 227, 255);
constexpr COLORREF kSecondLineColor = RGB(52, 52, 52);
constexpr COLORREF kSeparatorColor = RGB(0, 0, 255);

// A child window of the lists' own class (double clicks, no cursor, background or icon),
// visible, with a vertical scroll bar over an empty range.
BOOL CreateListWindow(CWnd& wnd, const RECT& rect, CWnd* pParentWnd, UINT nID);
// "微软雅黑" of this height at the normal weight.
BOOL CreateListFont(CFont& font, int height);

// The range 0 .. contentHeight with a page of the client height.
void SetContentHeight(HWND hWnd, int contentHeight, int clientHeight, BOOL redraw = TRUE);
// A rebuilt list's range grows row by row, and the bar pulls the position back at each step;
// the first row, the shortest content, decides where it ends up. One step stands for them all.
void SetRebuiltContentHeight(HWND hWnd, int firstRowHeight, int contentHeight, int clientHeight);
int ScrollLimit(HWND hWnd);
int ScrollPosition(HWND hWnd);
int TrackPosition(HWND hWnd);
void SetScrollPosition(HWND hWnd, int position, BOOL redraw = TRUE);

// Arms WM_MOUSELEAVE for the window; TRUE when the system took the request.
BOOL TrackMouseLeave(HWND hWnd);

// The text cut with "..." so that it stays narrower than width in the font (a size text that
// would push the date on its line out of its column).
CString FitTextToWidth(CDC* pDC, const CString& text, HFONT font, int width);
// Where the first tab of a line drawn with DT_EXPANDTABS in the font stops.
int FirstTabStop(CDC* pDC, HFONT font);

// A row lies wholly outside the DC's clip box.
bool RowOutsideClip(CDC* pDC, const RECT& row);
void FillRowBackground(CDC* pDC, const RECT& row, bool selected, bool hovered);
// The dotted line along the row's last pixel line.
void DrawSeparator(CDC* pDC, const RECT& row, HPEN pen);
// One line at (x, y) that ends before right, with an ellipsis when it would not fit; tabs
// are expanded.
void DrawTextLine(CDC* pDC, const CString& text, HFONT font, COLORREF color, int x, int y, int right);
// Word-wrapped and vertically centred in the box; a text too long for the box shows the lines
// that fit, the last one ending in an ellipsis.
void DrawTextBlock(CDC* pDC, const CString& text, HFONT font, COLORREF color, const RECT& box);

// The paint of a list: every visible row is placed (for hit tests) and drawn into a buffer of
// the update region's box, copied to the window once.
template <class ITEM, class DRAW>
void PaintRows(HWND hWnd, CList<ITEM*, ITEM*>& rows, HFONT paintFont, DRAW draw)
{
    CPaintDC paintDC(hWnd);
    CMyMemDC dc(&paintDC);
    const HGDIOBJ oldFont = dc.SelectObject(paintFont);
    RECT client;
    ::GetClientRect(hWnd, &client);
    PlaceOsListRows(rows, client.left, client.right, ScrollPosition(hWnd));
    for (POSITION pos = rows.GetHeadPosition(); pos;) {
        ITEM* row = rows.GetNext(pos);
        draw(&dc, row->rcItem, row);
    }
    dc.SelectObject(oldFont);
}

}  // namespace oslist
