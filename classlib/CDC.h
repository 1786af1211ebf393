/*
 * Wraps an HDC and tracks whether this object must delete it. Handles taken through the
 * constructor or Attach are only borrowed, and only CreateCompatibleDC sets ownership. DeleteDC
 * and the destructor delete just owned DCs, and Detach hands the handle out while dropping
 * ownership. The drawing methods pass straight through to GDI on m_hDC.
 */
#pragma once
// A device context. Constructed from a handle it only borrows it (the DC of a reflected
// WM_CTLCOLOR or WM_DRAWITEM); CreateCompatibleDC makes one that this object deletes.
#include <windows.h>
#include "classlib/CString.h"

class CDC {
public:
    CDC() = default;
    // The handle is borrowed: m_bOwned stays false, so neither DeleteDC nor the destructor deletes
    // it.
    explicit CDC(HDC hDC) : m_hDC(hDC) {}
    // It is virtual so that CClientDC's destructor, which releases its DC, also runs when the
    // object is destroyed through a CDC pointer.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    BOOL CreateCompatibleDC(HDC hDC);
    BOOL DeleteDC();
    // Ownership stays false, so an attached DC is never deleted here; CClientDC gives its DC back
    // with ReleaseDC after Detach.
    void Attach(HDC hDC) { m_hDC = hDC; }
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }

    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillRect(const RECT& rect, HBRUSH brush) { ::FillRect(m_hDC, &rect, brush); }
    // The corner argument gives the width and height of the ellipse that rounds each corner.
    BOOL RoundRect(const RECT& rect, POINT corner)
    {
        return ::RoundRect(m_hDC, rect.left, rect.top, rect.right, rect.bottom, corner.x, corner.y);
    }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
    BOOL BitBlt(int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, width, height, source, xSource, ySource, rop);
    }
    BOOL MoveTo(int x, int y) { return ::MoveToEx(m_hDC, x, y, nullptr); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    BOOL DrawFrameControl(RECT* rect, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rect, type, state); }
    // The text's length is passed explicitly, so DrawTextW draws exactly GetLength characters.
    int DrawText(const CString& text, RECT* rect, UINT format)
    {
        return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format);
    }
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOutW(m_hDC, x, y, text, text.GetLength()); }
    SIZE GetTextExtent(const CString& text) const;

    HDC m_hDC = nullptr;

private:
    // This is true only after a successful CreateCompatibleDC, and Detach and DeleteDC clear it.
    bool m_bOwned = false;
};
