#pragma once
// A static text with its own colours, optional transparency and font. The font is selected
// into the DC when the text paints (no WM_SETFONT).
#include "classlib/CBrush.h"
#include "classlib/CFont.h"
#include "classlib/CStatic.h"

class CColorText_Static : public CStatic {
public:
    CColorText_Static();
    ~CColorText_Static() override { delete m_pFont; }

    void SetBkColor(COLORREF color);
    void SetTextColor(COLORREF color) { m_crText = color; }
    // A transparent text shows its parent's background; SetBkColor makes it opaque again.
    void SetTransparent(BOOL bTransparent) { m_bOpaque = !bTransparent; }

    void SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw = TRUE);
    void SetFontPointIndirect(const LOGFONTW& logFont);   // lfHeight in tenths of a point
    void SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw = TRUE);

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool PrintsLikeItPaints() const override { return true; }

private:
    HBRUSH CtlColor(HDC dc);
    void FontChanged(BOOL bRedraw);

    BOOL m_bOpaque = TRUE;
    COLORREF m_crDisabledBk = RGB(200, 200, 200);
    COLORREF m_crBk = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    CFont* m_pFont = nullptr;
    CBrush m_brushBk;
    CBrush m_brushDisabledBk;
};
