/*
 * Turns the lists' scroll-bar settings and scroll requests into pixel positions, and places a
 * block of text vertically in a box. Each function works only on the values passed in and touches
 * no window.
 */
#include "controls/OsListGeometry.h"

int OsListScrollLimit(int rangeMax, UINT page)
{
    // The last position still lets a whole page show, so it stops pageSpan short of rangeMax:
    // range 0..1000 with page 300 gives 1000 - 299 = 701, and page 0 gives 1000.
    const int pageSpan = page > 0 ? static_cast<int>(page) - 1 : 0;
    const int limit = rangeMax - pageSpan;
    return limit > 0 ? limit : 0;
}

UINT OsListEffectivePage(int contentHeight, int clientHeight)
{
    if (clientHeight <= 0)
        return 0;
    // The range 0..contentHeight holds contentHeight + 1 positions, so 200 pixels of content in a
    // 500-pixel client keep page 201, and the limit is then 0.
    const int fullRange = contentHeight + 1;
    return static_cast<UINT>(clientHeight < fullRange ? clientHeight : fullRange);
}

int OsListScrolledPosition(int code, int position, int limit, int trackPosition)
{
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
        // Steps stop at the ends: position 30 scrolls up to 0, and position 680 with limit 701
        // scrolls down only 21, to 701.
        if (position > 0)
            return position - (position < kOsListScrollStep ? position : kOsListScrollStep);
        return position;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (position < limit) {
            const int room = limit - position;
            return position + (room < kOsListScrollStep ? room : kOsListScrollStep);
        }
        return position;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return trackPosition;
    }
    return position;
}

int OsListWheelPosition(int position, int limit, int delta)
{
    if (limit == 0)
        return position;
    if (delta >= 0)
        return position > kOsListWheelStep ? position - kOsListWheelStep : 0;
    return position + kOsListWheelStep < limit ? position + kOsListWheelStep : limit;
}

int CentredTextTop(int boxTop, int boxHeight, int textHeight)
{
    if (textHeight >= boxHeight)
        return boxTop;
    // A box at top 10 and 50 tall with text 20 tall gives 10 + 15 = 25.
    return boxTop + (boxHeight - textHeight) / 2;
}
