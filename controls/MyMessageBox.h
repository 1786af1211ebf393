#pragma once
// The program's own message box: a caption-less skinned dialog with a coloured caption bar, an
// icon, the text and one or two colour buttons, optionally answering by itself after a
// countdown. It runs modally on the calling thread (worker threads too), owned by the main window.
#include "classlib/CDialogEx.h"
#include "classlib/CFont.h"
#include "classlib/CString.h"
#include "classlib/GdiPlus.h"
#include "controls/ColorButton.h"
#include "controls/MessageBoxLayout.h"

// IDOK for a box without MB_YESNO, IDYES or IDNO for a yes/no box; Esc gives IDNO.
int ShowMyMessageBox(CString text, UINT type, BOOL autoClose = FALSE, int seconds = 0);

class CMyMessageBox : public CDialogEx {
public:
    enum { kFirstButtonId = 103, kSecondButtonId = 104, kCountdownTimerId = 2201 };

    CMyMessageBox(const CString& text, UINT type, BOOL autoClose, int seconds, CWnd* pParent);
    ~CMyMessageBox() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    const MessageBoxLayout& GetLayout() const { return m_layout; }

private:
    void CalcLayout();
    void CreateButton(CColorButton& button, LPCWSTR caption, const RECT& rect, UINT nID);
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnLButtonDown(LPARAM point);

    COLORREF m_crCaptionBar = RGB(0, 120, 227);
    COLORREF m_crBody = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crCaptionText = RGB(255, 255, 255);
    COLORREF m_crButtonText = RGB(255, 255, 255);
    COLORREF m_crButtonBk = RGB(13, 150, 255);
    COLORREF m_crButtonHoverText = RGB(255, 255, 255);
    COLORREF m_crButtonHoverBk = RGB(5, 135, 229);
    CString m_strFontFace = L"微软雅黑";
    CString m_strCaption;
    int m_nCaptionFontSize = 10;
    CFont m_fontCaption;
    CString m_strText;
    int m_nTextFontSize = 10;
    CFont m_fontText;
    UINT m_nType;
    int m_nResult = 0;
    CColorButton m_btnFirst;
    CColorButton m_btnSecond;
    BOOL m_bAutoClose;
    UINT_PTR m_nTimer = 0;
    int m_nSecondsLeft;
    CString m_strFirstCaption;
    Gdiplus::Image* m_pIcon = nullptr;
    MessageBoxLayout m_layout = {200, 100, MessageBoxMetrics::kMinWidth, 200};
};
