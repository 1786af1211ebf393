/*
 * Declares a flat owner-drawn push button that paints its own normal, hover and disabled colours
 * and optional font, and tracks the mouse to know when it is hovered.
 */
#pragma once
// A flat push button drawn in solid colours, with a hover colour pair.
#include "classlib/CBrush.h"
#include "classlib/CButton.h"
#include "classlib/CFont.h"
#include "classlib/GdiPlus.h"

class CColorButton : public CButton {
public:
    CColorButton();
    ~CColorButton() override;

    void SetColors(COLORREF text, COLORREF bk, COLORREF hoverText, COLORREF hoverBk);
    void SetDisabledColors(COLORREF text, COLORREF bk);
    // The font is used only for drawing; no WM_SETFONT is sent.
    void SetFontPoint(int points, LPCWSTR face, BOOL bold = FALSE, BOOL italic = FALSE);
    void SetFontHeight(int height, LPCWSTR face, BOOL bold = FALSE, BOOL italic = FALSE);
    bool IsHover() const { return m_bHover != FALSE; }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    static Gdiplus::SolidBrush* MakeOpaqueBrush(COLORREF color);

    // Non-zero while a leave notification is requested, so that WM_MOUSEMOVE does not ask again.
    BYTE m_bTracking = 0;
    COLORREF m_crText;
    COLORREF m_crBk;
    COLORREF m_crDisabledText;
    COLORREF m_crDisabledBk;
    COLORREF m_crHoverText;
    COLORREF m_crHoverBk;
    BOOL m_bHover = FALSE;
    // Each colour has a GDI brush and a GDI+ fill; DrawItem fills with the GDI+ ones.
    CBrush* m_pBrushBk = nullptr;
    CBrush* m_pBrushHoverBk = nullptr;
    CBrush* m_pBrushDisabledBk = nullptr;
    Gdiplus::SolidBrush* m_pFillBk = nullptr;
    Gdiplus::SolidBrush* m_pFillHoverBk = nullptr;
    Gdiplus::SolidBrush* m_pFillDisabledBk = nullptr;
    CFont* m_pFont = nullptr;
    // The hover colours are used only while this is non-zero.
    BYTE m_bHoverEnabled = 1;
};
