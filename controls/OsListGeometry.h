#pragma once
// The arithmetic of the two OS lists that needs no window: which images a category lists,
// how far the lists scroll, where the rows lie and which row a point hits.
#include <windows.h>
#include "classlib/CList.h"

// An image is offered at all when bit 7 of its kind mask is set.
inline bool IsOfferedImage(BYTE imageMask)
{
    return (imageMask & 0x80) != 0;
}
// An image belongs under a category when it has every bit of the category's mask.
inline bool ImageBelongsToCategory(BYTE imageMask, BYTE categoryMask)
{
    return (imageMask & categoryMask) == categoryMask;
}

// The largest position of a scroll bar whose range ends at rangeMax, with the page the bar
// reports (the bar itself clamps a page larger than the range).
int OsListScrollLimit(int rangeMax, UINT page);
// The page a scroll bar keeps when asked for clientHeight over a range 0 .. contentHeight.
UINT OsListEffectivePage(int contentHeight, int clientHeight);

// The lists scroll by 50 pixels a line or a page and by 40 a wheel notch.
constexpr int kOsListScrollStep = 50;
constexpr int kOsListWheelStep = 40;

// The position after a scroll-bar request (SB_LINEUP ... SB_THUMBTRACK); other codes keep it.
int OsListScrolledPosition(int code, int position, int limit, int trackPosition);
// The position after a wheel turn: away from the user (delta >= 0) scrolls up. A list whose
// content fits (limit 0) does not move.
int OsListWheelPosition(int position, int limit, int delta);

// The top of a text block of textHeight centred in a box; a block taller than the box starts
// at the box's top.
int CentredTextTop(int boxTop, int boxHeight, int textHeight);

// Rows go one under another from -scrollPosition, across left .. right; each row keeps its
// rectangle for hit tests, drawn or not.
template <class ITEM>
void PlaceOsListRows(CList<ITEM*, ITEM*>& rows, int left, int right, int scrollPosition)
{
    int top = -scrollPosition;
    for (POSITION pos = rows.GetHeadPosition(); pos;) {
        ITEM* row = rows.GetNext(pos);
        row->rcItem = {left, top, right, top + row->nHeight};
        top += row->nHeight;
    }
}

// The visible index of the first row whose last placed rectangle holds the point, else -1.
template <class ITEM>
int OsListRowAt(const CList<ITEM*, ITEM*>& rows, POINT point)
{
    for (POSITION pos = rows.GetHeadPosition(); pos;) {
        const ITEM* row = rows.GetNext(pos);
        if (::PtInRect(&row->rcItem, point))
            return row->nVisibleIndex;
    }
    return -1;
}
