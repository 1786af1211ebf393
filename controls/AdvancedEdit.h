#pragma once
// An edit box with its own colours and font that reports the Enter key to its parent instead
// of seeing it: WM_ADVANCED_EDIT_ENTER, wParam = the edit's control id.
#include "classlib/CBrush.h"
#include "classlib/CEdit.h"
#include "classlib/CFont.h"

constexpr UINT WM_ADVANCED_EDIT_ENTER = WM_USER + 110;

class CAdvancedEdit : public CEdit {
public:
    // bkMode 1: the text is drawn transparently over the background brush.
    explicit CAdvancedEdit(COLORREF bk = RGB(255, 255, 255), COLORREF text = RGB(0, 0, 0), int bkMode = 1)
        : m_crBk(bk), m_crText(text), m_nBkMode(bkMode)
    {
    }
    ~CAdvancedEdit() override { delete m_pFont; }

    void SetTextColor(COLORREF color);
    void SetBkColor(COLORREF color);

    void SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw = TRUE);
    void SetFontPointIndirect(const LOGFONTW& logFont, BOOL bRedraw = TRUE);   // lfHeight in tenths
    void SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw = TRUE);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void FontChanged(BOOL bRedraw);

    COLORREF m_crBk;
    COLORREF m_crText;
    int m_nBkMode;
    CBrush m_brushBk;
    CFont* m_pFont = nullptr;
};
