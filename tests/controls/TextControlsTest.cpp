/*
 * Drives four custom controls inside a GuiHost dialog and checks what they send and paint.
 * CAdvancedEdit must report Enter to its parent as WM_ADVANCED_EDIT_ENTER without inserting it or
 * letting the dialog see IDOK. CColorText_Static paints its own background, a fixed grey when
 * disabled, or none when transparent. CHyperLink handles its own clicks, ignores them when
 * disabled, and makes its tooltip only on the first mouse message. CMyRadioButton controls hand
 * back one brush. Controls are created in the host's setup callback, later calls go through Run,
 * and pixels are read after Repaint or Settle.
 */
#include <gtest/gtest.h>
#include "controls/AdvancedEdit.h"
#include "controls/ColorText_Static.h"
#include "controls/HyperLink.h"
#include "controls/MyRadioButton.h"
#include "tests/controls/GuiHost.h"

namespace {
const UINT kEditId = 2001;

TEST(AdvancedEditTest, EnterIsReportedToTheParentAndInsertsNothing)
{
    CAdvancedEdit edit(RGB(255, 255, 255), RGB(1, 1, 1), 1);
    GuiHost host([&](CDialogEx& dialog) {
        edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, {10, 10, 200, 34}, &dialog, kEditId);
        edit.SetWindowText(L"abc");
    });
    // The dialog selects the whole text when it gives the edit the focus: put the caret at the end.
    host.Run([&] {
        edit.SetFocus();
        edit.SetSel(3, 3);
    });
    // Through the modal loop, as a key press arrives.
    ::PostMessageW(edit.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageW(edit.m_hWnd, WM_CHAR, L'x', 1);
    // Settle lets the posted messages pass through the dialog's loop, where a dialog normally
    // turns Enter into IDOK.
    host.Settle();
    // With the caret at 3 after "abc", Enter adds nothing and the posted 'x' lands at the end,
    // giving "abcx".
    EXPECT_EQ(L"abcx", WindowText(edit.m_hWnd)) << "Enter put nothing in, other keys work";
    int enters = 0;
    for (const HostNotification& n : host.Notifications()) {
        if (n.message == WM_ADVANCED_EDIT_ENTER) {
            ++enters;
            EXPECT_EQ(kEditId, n.wParam);
            EXPECT_EQ(0, n.lParam);
        }
        EXPECT_FALSE(n.message == WM_COMMAND && LOWORD(n.wParam) == IDOK) << "Enter must not reach the dialog";
    }
    EXPECT_EQ(1, enters);
}

TEST(ColorTextStaticTest, PaintsItsOwnBackgroundOrNone)
{
    CColorText_Static opaque;
    CColorText_Static transparent;
    GuiHost host([&](CDialogEx& dialog) {
        opaque.Create(L"", WS_CHILD | WS_VISIBLE, {10, 10, 110, 30}, &dialog);
        opaque.SetBkColor(RGB(0, 200, 100));
        transparent.Create(L"", WS_CHILD | WS_VISIBLE, {10, 40, 110, 60}, &dialog);
        transparent.SetTransparent(TRUE);
    });
    host.Repaint();
    EXPECT_TRUE(SameColor(RGB(0, 200, 100), WindowPixel(opaque.m_hWnd, 50, 10)));
    // The transparent control shows the colour behind it, the button face colour, within a
    // tolerance of 4.
    EXPECT_TRUE(SameColor(::GetSysColor(COLOR_BTNFACE), WindowPixel(transparent.m_hWnd, 50, 10), 4));
    host.Run([&] { opaque.EnableWindow(FALSE); });
    host.Repaint();
    // Disabled, the control ignores its set background and fills with RGB(200, 200, 200).
    EXPECT_TRUE(SameColor(RGB(200, 200, 200), WindowPixel(opaque.m_hWnd, 50, 10)));
}

TEST(HyperLinkTest, ReportsClicksAsNotifyStaticAndADisabledLinkIgnoresThem)
{
    CHyperLink link;
    GuiHost host([&](CDialogEx& dialog) {
        link.Create(L"folder", WS_CHILD | WS_VISIBLE, {10, 10, 150, 30}, &dialog, 2002);
        link.SetURL(L"open the folder", L"", CHyperLink::kOpenFolder);
    });
    // The control adds SS_NOTIFY itself, since Create was not given it; without it a static sends
    // no STN_CLICKED.
    EXPECT_TRUE(::GetWindowLongW(link.m_hWnd, GWL_STYLE) & SS_NOTIFY);
    // The parent never sees the link's clicks: the link answers them itself.
    ::SendMessageW(host.Hwnd(), WM_COMMAND, MAKEWPARAM(2002, STN_CLICKED), reinterpret_cast<LPARAM>(link.m_hWnd));
    // The click is sent to the dialog as the static would send it; none of the recorded
    // notifications may be that click.
    for (const HostNotification& n : host.Notifications())
        EXPECT_FALSE(n.message == WM_COMMAND && HIWORD(n.wParam) == STN_CLICKED);

    ::SendMessageW(link.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(link.IsHover());
    host.Run([&] { link.SetLinkDisabled(TRUE); });
    ::SendMessageW(host.Hwnd(), WM_COMMAND, MAKEWPARAM(2002, STN_CLICKED), reinterpret_cast<LPARAM>(link.m_hWnd));
    EXPECT_TRUE(link.IsHover()) << "a disabled link ignores the click";
    // Returning FALSE from WM_SETCURSOR means the disabled link sets no cursor of its own.
    EXPECT_EQ(FALSE, ::SendMessageW(link.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd),
                                    MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
}

// A page of links pays for no tooltip window at its start: the pointer's first message makes
// it, with the tip that SetURL gave.
TEST(HyperLinkTest, ThePointerMakesTheTooltipWithItsTip)
{
    CHyperLink link;
    GuiHost host([&](CDialogEx& dialog) {
        link.Create(L"folder", WS_CHILD | WS_VISIBLE, {10, 10, 150, 30}, &dialog, 2002);
        link.SetURL(L"open the folder", L"C:\\images", CHyperLink::kOpenFolder);
    });
    host.Settle();   // painted through the dialog's own loop
    // Painting alone must not create the tooltip.
    EXPECT_EQ(L"(no tooltip)", ToolTipText(link.m_hWnd));
    ::PostMessageW(link.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    host.Settle();
    // The tooltip text is the first argument of SetURL, not the folder path.
    EXPECT_EQ(L"open the folder", ToolTipText(link.m_hWnd));
}

TEST(MyRadioButtonTest, AllRadioButtonsShareTheFirstPaintedBrush)
{
    CMyRadioButton first;
    CMyRadioButton second;
    GuiHost host([&](CDialogEx& dialog) {
        first.SetBkColor(RGB(10, 20, 30));
        second.SetBkColor(RGB(200, 10, 10));
        // Hidden, so that nothing paints before the test asks in its own order.
        first.Create(L"one", WS_CHILD | WS_GROUP | BS_AUTORADIOBUTTON, {10, 10, 110, 30}, &dialog, 2003);
        // No WS_GROUP here, so the second button joins the first's group.
        second.Create(L"two", WS_CHILD | BS_AUTORADIOBUTTON, {10, 40, 110, 60}, &dialog, 2004);
        first.SetFontHeight(-13, L"微软雅黑");
    });
    HBRUSH brushes[2] = {};
    // Radio buttons ask their parent for a brush with WM_CTLCOLORSTATIC; sending it for the first
    // button first fixes the order.
    host.Run([&] {
        HDC dc = ::GetDC(host.Hwnd());
        brushes[0] = reinterpret_cast<HBRUSH>(
            ::SendMessageW(host.Hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(first.m_hWnd)));
        brushes[1] = reinterpret_cast<HBRUSH>(
            ::SendMessageW(host.Hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(second.m_hWnd)));
        ::ReleaseDC(host.Hwnd(), dc);
    });
    ASSERT_NE(nullptr, brushes[0]);
    EXPECT_EQ(brushes[0], brushes[1]);
    LOGBRUSH logBrush = {};
    ::GetObjectW(brushes[1], sizeof(logBrush), &logBrush);
    // The shared brush has the first button's colour; the second's RGB(200, 10, 10) is not used.
    EXPECT_EQ(RGB(10, 20, 30), logBrush.lbColor);
    EXPECT_NE(nullptr, first.GetFont());
}
}  // namespace
