/*
 * Gives the OS lists their window class and wraps the Win32 calls they share. The vertical scroll
 * bar is the only store of range, page and position, so ScrollLimit and ScrollPosition read back
 * what SetContentHeight and SetScrollPosition left there, after the bar's own clamping. The
 * helpers that select a font or pen into the DC put the previous one back before they return, so
 * callers can chain them on one DC.
 */
#include "controls/OsListWindow.h"

namespace oslist {
namespace {
const wchar_t kClassName[] = L"VarnixOsList";

bool RegisterListClass()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW existing;
    // A class that an earlier list already registered is reused, because registering it a second
    // time would fail.
    if (::GetClassInfoW(instance, kClassName, &existing))
        return true;
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    return ::RegisterClassW(&wc) != 0;
}
}  // namespace

BOOL CreateListWindow(CWnd& wnd, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!RegisterListClass())
        return FALSE;
    if (!wnd.CreateEx(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, rect, pParentWnd, nID))
        return FALSE;
    // Starts the bar over the range 0..0 with no page, so the limit reads 0 until content is set.
    SetContentHeight(wnd.m_hWnd, 0, 0);
    return TRUE;
}

BOOL CreateListFont(CFont& font, int height)
{
    LOGFONTW logFont = {};
    logFont.lfHeight = height;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(logFont.lfFaceName, L"微软雅黑", LF_FACESIZE);
    return font.CreateFontIndirect(&logFont);
}

void SetContentHeight(HWND hWnd, int contentHeight, int clientHeight, BOOL redraw)
{
    SCROLLINFO info = {sizeof(info)};
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = contentHeight;
    // A client with no height asks for page 0.
    info.nPage = clientHeight > 0 ? static_cast<UINT>(clientHeight) : 0;
    ::SetScrollInfo(hWnd, SB_VERT, &info, redraw);
}

void SetRebuiltContentHeight(HWND hWnd, int firstRowHeight, int contentHeight, int clientHeight)
{
    // With a first row 60 tall and a client 400 tall, the bar keeps page 61 and limit 0, which
    // pulls the position to 0 before the full range is set. That first step does not redraw, so
    // only the final range is painted.
    if (firstRowHeight > 0)
        SetContentHeight(hWnd, firstRowHeight, clientHeight, FALSE);
    SetContentHeight(hWnd, contentHeight, clientHeight);
}

int ScrollLimit(HWND hWnd)
{
    SCROLLINFO info = {sizeof(info)};
    info.fMask = SIF_RANGE | SIF_PAGE;
    // A bar that cannot be read gives limit 0, so the list does not scroll.
    if (!::GetScrollInfo(hWnd, SB_VERT, &info))
        return 0;
    return OsListScrollLimit(info.nMax, info.nPage);
}

int ScrollPosition(HWND hWnd)
{
    return ::GetScrollPos(hWnd, SB_VERT);
}

int TrackPosition(HWND hWnd)
{
    // The 32-bit track position: a 500-image list is taller than a WM_VSCROLL word can tell.
    SCROLLINFO info = {sizeof(info)};
    info.fMask = SIF_TRACKPOS;
    // When the track position cannot be read, the bar's current position is returned instead.
    return ::GetScrollInfo(hWnd, SB_VERT, &info) ? info.nTrackPos : ScrollPosition(hWnd);
}

void SetScrollPosition(HWND hWnd, int position, BOOL redraw)
{
    ::SetScrollPos(hWnd, SB_VERT, position, redraw);
}

BOOL TrackMouseLeave(HWND hWnd)
{
    TRACKMOUSEEVENT track = {sizeof(track)};
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hWnd;
    return ::TrackMouseEvent(&track);
}

bool RowOutsideClip(CDC* pDC, const RECT& row)
{
    RECT clip;
    pDC->GetClipBox(&clip);
    // Rectangles exclude their bottom edge, so a row that ends exactly at the clip's top lies
    // outside it.
    return row.bottom <= clip.top || row.top >= clip.bottom;
}

void FillRowBackground(CDC* pDC, const RECT& row, bool selected, bool hovered)
{
    // Selection wins over hover. A row that is neither is not painted here.
    if (selected)
        pDC->FillSolidRect(row, kSelectedBackground);
    else if (hovered)
        pDC->FillSolidRect(row, kHoverBackground);
}

void DrawSeparator(CDC* pDC, const RECT& row, HPEN pen)
{
    const HGDIOBJ oldPen = pDC->SelectObject(pen);
    // bottom - 1 is the row's last pixel line, because the bottom edge lies outside the rectangle.
    pDC->MoveTo(row.left, row.bottom - 1);
    pDC->LineTo(row.right, row.bottom - 1);
    pDC->SelectObject(oldPen);
}

CString FitTextToWidth(CDC* pDC, const CString& text, HFONT font, int width)
{
    const HGDIOBJ oldFont = pDC->SelectObject(font);
    const HDC dc = pDC->GetSafeHdc();
    auto widthOf = [dc](const CString& part) {
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, part, part.GetLength(), &size);
        return static_cast<int>(size.cx);
    };
    CString fitted = text;
    // The result must end strictly narrower than width. Each pass drops one more character and
    // measures the prefix plus "..." again: 120 pixels of text in a width of 100 shrinks until it
    // measures under 100, or down to "..." alone once keep reaches 0.
    if (widthOf(text) >= width) {
        int keep = text.GetLength();
        do {
            fitted = text.Left(--keep) + L"...";
        } while (keep > 0 && widthOf(fitted) >= width);
    }
    pDC->SelectObject(oldFont);
    return fitted;
}

int FirstTabStop(CDC* pDC, HFONT font)
{
    const HGDIOBJ oldFont = pDC->SelectObject(font);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(pDC->GetSafeHdc(), &metrics);
    pDC->SelectObject(oldFont);
    return 8 * metrics.tmAveCharWidth;   // DrawText's tabs: every eight average characters
}

void DrawTextLine(CDC* pDC, const CString& text, HFONT font, COLORREF color, int x, int y, int right)
{
    const HGDIOBJ oldFont = pDC->SelectObject(font);
    pDC->SetTextColor(color);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(pDC->GetSafeHdc(), &metrics);
    // The line box is one font line tall, taken from the font's metrics, so the text is clipped
    // and ellipsized only against right.
    RECT line = {x, y, right, y + metrics.tmHeight};
    pDC->DrawText(text, &line, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_END_ELLIPSIS);
    pDC->SelectObject(oldFont);
}

void DrawTextBlock(CDC* pDC, const CString& text, HFONT font, COLORREF color, const RECT& box)
{
    const HGDIOBJ oldFont = pDC->SelectObject(font);
    pDC->SetTextColor(color);
    const int boxHeight = box.bottom - box.top;
    // DT_EDITCONTROL breaks a run without blanks (Chinese text) at the character that no
    // longer fits instead of cutting it at the edge.
    const UINT wrap = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
    RECT measured = box;
    // With DT_CALCRECT, DrawText draws nothing; it only moves the bottom to where the wrapped text
    // ends at the box's width.
    pDC->DrawText(text, &measured, wrap | DT_CALCRECT);
    const int textHeight = measured.bottom - measured.top;
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(pDC->GetSafeHdc(), &metrics);
    // The guard keeps the division by lineHeight below from dividing by zero.
    const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
    // A text that fits, or a box shorter than one line, is drawn whole and centred. CentredTextTop
    // starts a text taller than the box at the box's top.
    if (textHeight <= boxHeight || boxHeight < lineHeight) {
        RECT place = box;
        place.top = CentredTextTop(box.top, boxHeight, textHeight);
        pDC->DrawText(text, &place, wrap);
    } else if (boxHeight < 2 * lineHeight) {
        RECT place = box;
        pDC->DrawText(text, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    } else {
        const int lines = boxHeight / lineHeight;
        RECT place = box;
        place.top = CentredTextTop(box.top, boxHeight, lines * lineHeight);
        place.bottom = place.top + lines * lineHeight;
        pDC->DrawText(text, &place, wrap | DT_END_ELLIPSIS);
    }
    pDC->SelectObject(oldFont);
}

}  // namespace oslist
