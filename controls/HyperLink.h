#pragma once
// A static text that behaves as a link: to a web address (mode 1) or a folder (mode 0), with a
// hover colour, the hand cursor and a tooltip.
#include "classlib/CBrush.h"
#include "classlib/CFont.h"
#include "classlib/CStatic.h"
#include "classlib/CString.h"
#include "classlib/CToolTipCtrl.h"

class CHyperLink : public CStatic {
public:
    enum { kOpenFolder = 0, kOpenWebAddress = 1 };

    CHyperLink();
    ~CHyperLink() override { delete m_pFont; }

    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF) override;
    BOOL DestroyWindow() override;

    void SetURL(const CString& toolTipText, const CString& link, int openMode);
    const CString& GetURL() const { return m_strURL; }
    int GetOpenMode() const { return m_nOpenMode; }
    // What the tooltip shows when the pointer comes.
    const CString& GetToolTipText() const { return m_strToolTipShown; }
    // A disabled link keeps its disabled colour, ignores clicks and shows no hand cursor.
    void SetLinkDisabled(BOOL bDisabled);
    // The colour of the link when the mouse is not over it.
    void SetLinkColor(COLORREF color);
    bool IsHover() const { return m_bHover != FALSE; }

    // A web address goes to the browser (http and https only); a folder opens in the file manager.
    void GotoURL(const CString& link);

    void SetFontPoint(int pointSizeTenths, LPCWSTR face, BOOL bRedraw = TRUE);
    void SetFontPointIndirect(const LOGFONTW& logFont);   // lfHeight in tenths of a point
    void SetFontIndirect(const LOGFONTW& logFont, BOOL bRedraw = TRUE);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void PreSubclassWindow() override;

private:
    static constexpr UINT_PTR kHoverTimer = 100;

    void CreateToolTipOnce();
    HBRUSH CtlColor(HDC dc);
    void OnMouseMove();
    void OnHoverTimer();
    void OnClicked();

    COLORREF m_crLink = RGB(0, 0, 238);
    COLORREF m_crHover = RGB(255, 0, 0);
    BOOL m_bHover = FALSE;
    CString m_strURL;
    CString m_strToolTip;
    CString m_strToolTipShown;   // the tooltip's text, whether or not its window is made yet
    int m_nOpenMode = kOpenWebAddress;
    CFont* m_pFont = nullptr;
    HCURSOR m_hHandCursor;
    CToolTipCtrl m_tooltip;
    UINT_PTR m_nTimerId = kHoverTimer;
    CBrush m_brushBk;
    BOOL m_bDisabled = FALSE;
    COLORREF m_crDisabledText;
};
