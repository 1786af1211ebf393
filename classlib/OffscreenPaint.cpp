#include "classlib/OffscreenPaint.h"
#include <algorithm>
#include <vector>
#include "classlib/CWnd.h"

namespace {
struct Child {
    HWND window;
    RECT rect;            // its window in its parent's client coordinates
    bool printable;       // prints like it paints and has no frame of its own
    bool clipsSiblings;   // WS_CLIPSIBLINGS: the siblings above it cover it
};

bool Overlap(const RECT& a, const RECT& b)
{
    RECT common;
    return ::IntersectRect(&common, &a, &b) != FALSE;
}

// The visible children, top of the z-order first: the order in which the system paints them,
// each over those painted before unless it clips its siblings.
std::vector<Child> VisibleChildren(HWND parent)
{
    std::vector<Child> children;
    for (HWND window = ::GetWindow(parent, GW_CHILD); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(window))
            continue;
        RECT client, rect;
        ::GetClientRect(window, &client);
        ::GetWindowRect(window, &rect);
        const bool frameless = rect.right - rect.left == client.right && rect.bottom - rect.top == client.bottom;
        const CWnd* object = CWnd::FromHandlePermanent(window);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
        children.push_back({window, rect, frameless && object && object->PrintsLikeItPaints(),
                            (style & WS_CLIPSIBLINGS) != 0});
    }
    return children;
}

// A child overlapping one that paints itself keeps its own paint too, so that the two still
// come in the system's order; and so, in turn, do the children overlapping it.
void LeaveOverlapsToThemselves(std::vector<Child>& children)
{
    for (bool changed = true; changed;) {
        changed = false;
        for (Child& child : children) {
            if (!child.printable)
                continue;
            for (const Child& other : children) {
                if (!other.printable && Overlap(other.rect, child.rect)) {
                    child.printable = false;
                    changed = true;
                    break;
                }
            }
        }
    }
}

// Asked before BeginPaint takes the update region away.
bool WholeClientInvalid(HWND window, const RECT& client)
{
    HRGN update = ::CreateRectRgn(0, 0, 0, 0);
    HRGN whole = ::CreateRectRgnIndirect(&client);
    const bool invalid = ::GetUpdateRgn(window, update, FALSE) != ERROR && ::EqualRgn(update, whole);
    ::DeleteObject(whole);
    ::DeleteObject(update);
    return invalid;
}

// Each child draws at its own origin onto a copy of what lies beneath it, as on the screen. Its
// own paint is taken away first: what it invalidates while drawing (a state it corrects) it
// still paints itself afterwards.
void PrintChildren(HWND parent, HDC dc)
{
    std::vector<Child> children = VisibleChildren(parent);
    LeaveOverlapsToThemselves(children);
    std::vector<const Child*> printed;
    LONG width = 0, height = 0;
    for (const Child& child : children) {
        if (!child.printable)
            continue;
        printed.push_back(&child);
        width = std::max(width, child.rect.right - child.rect.left);
        height = std::max(height, child.rect.bottom - child.rect.top);
    }
    if (printed.empty())
        return;
    HDC scratch = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = scratch ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!bitmap) {
        if (scratch)
            ::DeleteDC(scratch);
        return;   // the children paint themselves
    }
    HGDIOBJ oldBitmap = ::SelectObject(scratch, bitmap);
    for (const Child* child : printed) {
        const int w = child->rect.right - child->rect.left, h = child->rect.bottom - child->rect.top;
        const int scratchState = ::SaveDC(scratch);
        ::IntersectClipRect(scratch, 0, 0, w, h);
        ::BitBlt(scratch, 0, 0, w, h, dc, child->rect.left, child->rect.top, SRCCOPY);
        ::RedrawWindow(child->window, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE | RDW_NOFRAME);
        ::SendMessageW(child->window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(scratch), PRF_CLIENT);
        ::RestoreDC(scratch, scratchState);
        const int dcState = ::SaveDC(dc);
        if (child->clipsSiblings) {
            for (const Child* above = children.data(); above != child; ++above)
                ::ExcludeClipRect(dc, above->rect.left, above->rect.top, above->rect.right, above->rect.bottom);
        }
        ::BitBlt(dc, child->rect.left, child->rect.top, w, h, scratch, 0, 0, SRCCOPY);
        ::RestoreDC(dc, dcState);
    }
    ::SelectObject(scratch, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(scratch);
}
}  // namespace

void PaintOffscreen(HWND window, const std::function<void(HDC, const RECT&)>& paint)
{
    RECT client;
    ::GetClientRect(window, &client);
    const bool whole = WholeClientInvalid(window, client);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    paint(memory, client);
    if (whole)
        PrintChildren(window, memory);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(window, &ps);
}
