#pragma once
// A progress bar drawn with GDI+ as a three-dimensional capsule whose filled part grows with
// the position, with the percentage written across it.
#include <memory>
#include "classlib/CProgressCtrl.h"
#include "controls/ControlToolTip.h"
#include "classlib/GdiPlus.h"
#include "controls/ProgressGeometry.h"

class CMyProgressCtrl : public CProgressCtrl {
public:
    CMyProgressCtrl();

    // Clamped to the range, kept, and passed on to the control, which repaints.
    int SetPos(int position);
    void SetRange(int minimum, int maximum);
    int GetPercent() const { return CalcProgressPercent(m_nMin, m_nMax, m_nPos); }

    void SetFillColor(Gdiplus::ARGB color) { m_crFill = color; }
    void SetTrackColor(Gdiplus::ARGB color) { m_crTrack = color; }
    void SetOutlineColor(Gdiplus::ARGB color) { m_crOutline = color; }
    void SetBackgroundColor(Gdiplus::ARGB color) { m_crBackground = color; }
    void SetTextColor(Gdiplus::ARGB color) { m_crText = color; }
    void ShowText(BOOL bShow) { m_bShowText = bShow; }
    void DrawOutline(BOOL bDraw) { m_bDrawOutline = bDraw; }
    void SetToolTipText(LPCWSTR text);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    virtual void DrawBackground(Gdiplus::Graphics& graphics);
    virtual void DrawPercentText(Gdiplus::Graphics& graphics, int percent);

private:
    void ReadStateFromControl();
    // The percentage's font, made from the parent's font; null when the parent has none.
    const Gdiplus::Font* PercentFont(Gdiplus::Graphics& graphics);
    void DrawBar(Gdiplus::Graphics& graphics);
    void FillCapsule(Gdiplus::Graphics& graphics, const ProgressPart& part, bool vertical, Gdiplus::ARGB color,
                     bool endFace);

    CControlToolTip m_tooltip;
    BOOL m_bShowText = TRUE;
    BOOL m_bDrawOutline = TRUE;
    Gdiplus::ARGB m_crFill;
    Gdiplus::ARGB m_crTrack;
    Gdiplus::ARGB m_crOutline;
    Gdiplus::ARGB m_crBackground;
    Gdiplus::ARGB m_crText;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    std::unique_ptr<Gdiplus::Font> m_pTextFont;   // made from the face and size below
    Gdiplus::REAL m_textFontPoints = 0;
    wchar_t m_textFontFace[LF_FACESIZE] = L"";
};
