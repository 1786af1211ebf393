#pragma once
// A standard radio button with its own text colour, a transparent background and its own font.
#include "classlib/CButton.h"
#include "classlib/CFont.h"
#include "controls/ControlToolTip.h"

class CMyRadioButton : public CButton {
public:
    CMyRadioButton();
    ~CMyRadioButton() override { delete m_pFont; }

    void SetTextColor(COLORREF color) { m_crText = color; }
    // Every radio button of the program paints with the brush of the first one that painted.
    void SetBkColor(COLORREF color) { m_crBk = color; }

    void SetFontPoint(int points, LPCWSTR face, BOOL bold = FALSE, BOOL italic = FALSE);
    void SetFontHeight(int height, LPCWSTR face, BOOL bold = FALSE, BOOL italic = FALSE);
    void SetLogFont(const LOGFONTW& logFont);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CControlToolTip m_tooltip;
    COLORREF m_crText;
    COLORREF m_crBk;
    CFont* m_pFont = nullptr;
};
