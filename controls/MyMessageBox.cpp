/*
 * ShowMyMessageBox asks the test responder first, then notes the box in the journal, then runs
 * CMyMessageBox modally under the main window. OnInitDialog measures the text, sizes the dialog
 * and creates the buttons from the shared layout, and it starts a one-second timer when auto-close
 * is asked. OnMessage routes painting, button clicks, that timer and left clicks to the handlers
 * below. Every answer leaves through OnOK or OnCancel.
 */
#include "controls/MyMessageBox.h"
#include <windowsx.h>
#include "classlib/CPaintDC.h"
#include "classlib/CWinApp.h"
#include "classlib/CWindowDC.h"
#include "controls/MessageBoxAnswers.h"
#include "controls/MessageBoxJournal.h"
#include "controls/SkinImage.h"
#include "resources/resource.h"

int ShowMyMessageBox(CString text, UINT type, BOOL autoClose, int seconds)
{
    int answer = 0;
    const MessageBoxRequest request = {text, type, autoClose, seconds};
    // A scripted answer returns before the journal is written and before any window exists.
    if (AnswerFromResponder(request, answer))
        return answer;
    NoteMessageBoxInJournal(request);
    CWinApp* app = AfxGetApp();
    // Without an application object the box has no owner.
    CMyMessageBox box(text, type, autoClose, seconds, app ? app->m_pMainWnd : nullptr);
    return static_cast<int>(box.DoModal());
}

CMyMessageBox::CMyMessageBox(const CString& text, UINT type, BOOL autoClose, int seconds, CWnd* pParent)
    : CDialogEx(IDD_MY_MESSAGE_BOX, pParent),
      m_strText(text),
      m_nType(type),
      m_bAutoClose(autoClose),
      m_nSecondsLeft(seconds)
{
    // CreatePointFont takes tenths of a point: 10 * 10 = 100 for a 10-point font.
    m_fontCaption.CreatePointFont(m_nCaptionFontSize * 10, m_strFontFace);
    m_fontText.CreatePointFont(m_nTextFontSize * 10, m_strFontFace);
    const MessageBoxLook look = MessageBoxLookForType(type);
    m_strCaption = look.caption;
    // The box owns this image and deletes it in the destructor; a null image is skipped by
    // OnPaint.
    m_pIcon = LoadSkinImage(look.iconEntry);
}

CMyMessageBox::~CMyMessageBox()
{
    delete m_pIcon;
}

void CMyMessageBox::CalcLayout()
{
    // The text is measured in the same font that OnPaint draws it with, so the sizes fit the
    // painted lines.
    CWindowDC dc(m_hWnd);
    HGDIOBJ oldFont = dc.SelectObject(m_fontText);
    std::vector<SIZE> extents;
    for (const CString& line : SplitMessageLines(m_strText))
        extents.push_back(dc.GetTextExtent(line));
    m_layout = CalcMessageBoxLayout(extents);
    dc.SelectObject(oldFont);
}

void CMyMessageBox::CreateButton(CColorButton& button, LPCWSTR caption, const RECT& rect, UINT nID)
{
    button.Create(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect, this, nID);
    button.SetFontPoint(10, m_strFontFace, FALSE, FALSE);
    button.SetColors(m_crButtonText, m_crButtonBk, m_crButtonHoverText, m_crButtonHoverBk);
}

BOOL CMyMessageBox::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The layout must exist before the buttons, because PlaceMessageBoxButtons reads the box size
    // from it.
    CalcLayout();
    // Not moved: the class library centres the box over its owner when it shows.
    SetWindowPos(nullptr, 0, 0, m_layout.boxWidth, m_layout.boxHeight, SWP_NOMOVE | SWP_NOZORDER);

    const MessageBoxButtons buttons = PlaceMessageBoxButtons(m_layout, m_nType);
    if (buttons.twoButtons) {
        CreateButton(m_btnFirst, L"是", buttons.first, kFirstButtonId);
        CreateButton(m_btnSecond, L"否", buttons.second, kSecondButtonId);
    } else {
        CreateButton(m_btnFirst, L"确定", buttons.first, kFirstButtonId);
    }
    m_btnFirst.SetFocus();   // Enter answers with the first button

    // The plain caption is the base that the countdown adds seconds to and that a click restores.
    m_btnFirst.GetWindowText(m_strFirstCaption);
    if (m_bAutoClose)
        m_nTimer = SetTimer(kCountdownTimerId, 1000);
    // FALSE keeps the focus given above instead of letting the dialog choose a control.
    return FALSE;
}

void CMyMessageBox::OnOK()
{
    // The first button, Enter and the end of the countdown all arrive here, so an auto-closing
    // yes/no box answers IDYES.
    m_nResult = MessageBoxFirstAnswer(m_nType);
    EndDialog(m_nResult);
}

void CMyMessageBox::OnCancel()
{
    // Both the second button and Esc arrive here, so Esc on a one-button box also gives IDNO.
    m_nResult = IDNO;
    EndDialog(m_nResult);
}

void CMyMessageBox::OnPaint()
{
    using M = MessageBoxMetrics;
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    RECT captionBar = {0, 0, client.right, M::kCaptionHeight};
    RECT body = {0, M::kCaptionHeight, client.right, client.bottom};
    dc.FillSolidRect(captionBar, m_crCaptionBar);
    dc.FillSolidRect(body, m_crBody);

    dc.SetBkMode(TRANSPARENT);
    HGDIOBJ oldFont = dc.SelectObject(m_fontCaption);
    dc.SetTextColor(m_crCaptionText);
    // The three spaces indent the caption from the bar's left edge.
    dc.DrawText(L"   " + m_strCaption, &captionBar, DT_SINGLELINE | DT_VCENTER | DT_LEFT);

    if (!m_strText.IsEmpty()) {
        dc.SelectObject(m_fontText);
        dc.SetTextColor(m_crText);
        // The text starts at y = 40+20+5 = 65 and x = 2*20+46 = 86, and ends 20 px short of the
        // box's right side.
        const int top = M::kCaptionHeight + M::kTopMargin + 5;
        RECT textRect = {M::kLeftMargin * 2 + M::kIconWidth, top, m_layout.boxWidth - 20, top + m_layout.textHeight};
        dc.DrawText(m_strText, &textRect, DT_WORDBREAK | DT_VCENTER | DT_END_ELLIPSIS);
    }
    dc.SelectObject(oldFont);

    if (m_pIcon) {
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        // The icon sits at a fixed place inside the body, below the 40-px caption bar.
        graphics.DrawImage(m_pIcon, 20, 60, M::kIconWidth, M::kIconHeight);
    }
}

// The countdown ends at zero or below: a start value of 0 or less answers at the first tick.
void CMyMessageBox::OnTimer(UINT_PTR id)
{
    // With 3 seconds the button reads (2), then (1), and the third tick reaches 0 and answers.
    --m_nSecondsLeft;
    if (m_nSecondsLeft > 0) {
        CString caption;
        caption.Format(L"%s(%d)", m_strFirstCaption, m_nSecondsLeft);
        m_btnFirst.SetWindowText(caption);
        return;
    }
    KillTimer(kCountdownTimerId);
    m_nTimer = 0;
    OnOK();
}

void CMyMessageBox::OnLButtonDown(LPARAM point)
{
    // A click while counting down stops the countdown and restores the button's plain caption.
    if (m_bAutoClose && m_nSecondsLeft > 0) {
        m_btnFirst.SetWindowText(m_strFirstCaption);
        KillTimer(kCountdownTimerId);
        m_nTimer = 0;
    }
    POINT screen = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    ClientToScreen(&screen);
    // A posted caption hit lets the system drag this caption-less window with the mouse.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

bool CMyMessageBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_COMMAND:
        // Only button clicks are handled here; other notifications go to the base class.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        if (LOWORD(wParam) == kFirstButtonId) {
            OnOK();
            return true;
        }
        if (LOWORD(wParam) == kSecondButtonId) {
            OnCancel();
            return true;
        }
        break;
    case WM_TIMER:
        // Other timers go to the base class.
        if (wParam != kCountdownTimerId)
            break;
        OnTimer(wParam);
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        result = 0;
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}
