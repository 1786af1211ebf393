// The window half of the class library: creation with PreSubclassWindow, one dispatch for every
// window, notifications reflected to the control that sent them, owner-drawn menus.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "classlib/CBrush.h"
#include "classlib/CButton.h"
#include "classlib/CDialogEx.h"
#include "classlib/CListBox.h"
#include "classlib/CMenu.h"
#include "classlib/CStatic.h"
#include "classlib/UncaughtException.h"
#include <stdexcept>
#include "tests/classlib/WindowTestIds.h"

namespace {
// Events logged by the test classes in the order they arrive. SetUp clears it, and tests read it
// by index or through Happened.
std::vector<std::string> g_events;

// Logs its creation messages and the clicks reflected back to it. With answersClicks true it
// returns true for the reflected BN_CLICKED, which the click test expects to keep the notification
// from the parent page.
class RecordingButton : public CButton {
public:
    explicit RecordingButton(bool answersClicks = false) : m_answersClicks(answersClicks) {}
    void PreSubclassWindow() override
    {
        g_events.push_back("PreSubclassWindow");
        // The style test expects BS_OWNERDRAW to be the button type afterwards. That type is what
        // routes painting to DrawItem.
        ModifyStyle(0, BS_OWNERDRAW);
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_NCCREATE)
            g_events.push_back("WM_NCCREATE");
        if (message == WM_CREATE)
            g_events.push_back("WM_CREATE");
        // The parent's WM_COMMAND comes back to the sending control as WM_REFLECT_BASE +
        // WM_COMMAND. HIWORD(wParam) holds the notification code.
        if (message == WM_REFLECT_BASE + WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            g_events.push_back("button: reflected BN_CLICKED");
            // True marks the message handled, so CButton::OnMessage is skipped.
            if (m_answersClicks)
                return true;
        }
        return CButton::OnMessage(message, wParam, lParam, result);
    }
    // Only records the call; it draws nothing.
    void DrawItem(LPDRAWITEMSTRUCT item) override { g_events.push_back("button: DrawItem"); }

private:
    bool m_answersClicks;
};

class RecordingListBox : public CListBox {
public:
    void MeasureItem(LPMEASUREITEMSTRUCT item) override
    {
        g_events.push_back("list: MeasureItem");
        // The owner-drawing test reads this height back with LB_GETITEMHEIGHT.
        item->itemHeight = 30;
    }
};

// Answers the reflected WM_CTLCOLORSTATIC with its own brush. A colour request sent to the parent
// page for this label therefore returns the label's brush handle.
class ColouredStatic : public CStatic {
public:
    ColouredStatic() : m_brush(RGB(1, 2, 3)) {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_REFLECT_BASE + WM_CTLCOLORSTATIC) {
            // The brush handle travels back as the message result.
            result = reinterpret_cast<LRESULT>(m_brush.GetSafeHandle());
            return true;
        }
        return CStatic::OnMessage(message, wParam, lParam, result);
    }
    CBrush m_brush;
};

// Child page on IDD_CHILD_PAGE. It logs its initialisation and each BN_CLICKED that reaches it,
// with the control id from LOWORD(wParam); id 22 is logged as "page: BN_CLICKED 22".
class PageDialog : public CDialogEx {
public:
    PageDialog() : CDialogEx(IDD_CHILD_PAGE) {}
    BOOL OnInitDialog() override
    {
        g_events.push_back("page: OnInitDialog");
        return CDialogEx::OnInitDialog();
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            g_events.push_back("page: BN_CLICKED " + std::to_string(LOWORD(wParam)));
        return CDialogEx::OnMessage(message, wParam, lParam, result);
    }
};

// Throws from its handler, as code beneath a page may (std::bad_alloc, a library's error).
class ThrowingStatic : public CStatic {
public:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // WM_APP + 7 throws, to exercise the dispatcher's exception boundary. WM_APP + 8 answers
        // 42, so the test can see the window still dispatches afterwards.
        if (message == WM_APP + 7)
            throw std::runtime_error("handler failed");
        if (message == WM_APP + 8) {
            result = 42;
            return true;
        }
        return CStatic::OnMessage(message, wParam, lParam, result);
    }
};

// Reports received through AfxSetExceptionReporter, each stored as "where: what".
std::vector<std::wstring> g_reports;
void RecordReport(LPCWSTR where, LPCWSTR what)
{
    g_reports.push_back(std::wstring(where) + L": " + what);
}

// Exact match against any logged event; the order is not checked.
bool Happened(const std::string& event)
{
    for (const std::string& e : g_events)
        if (e == event)
            return true;
    return false;
}

class WindowDispatchTest : public ::testing::Test {
protected:
    // Each test starts with an empty log and a shown page inside a visible popup frame. Controls
    // made inside a test are locals, so they are destroyed before the fixture's page and frame.
    void SetUp() override
    {
        g_events.clear();
        const RECT frame = {100, 100, 500, 400};
        // The frame uses the system STATIC class as a plain popup host for the page.
        ASSERT_TRUE(m_frame.CreateEx(0, L"STATIC", L"frame", WS_POPUP | WS_VISIBLE, frame, nullptr, 0));
        // Creating the page runs OnInitDialog, which the first test checks.
        ASSERT_TRUE(m_page.Create(IDD_CHILD_PAGE, &m_frame));
        m_page.ShowWindow(SW_SHOW);
    }

    CWnd m_frame;
    PageDialog m_page;
};

TEST_F(WindowDispatchTest, PreSubclassWindowRunsBeforeTheWindowsFirstMessage)
{
    EXPECT_TRUE(Happened("page: OnInitDialog"));
    // Cleared so that the button's own events start at index 0.
    g_events.clear();
    RecordingButton button;
    ASSERT_TRUE(button.Create(L"b", WS_CHILD | WS_VISIBLE, {5, 5, 60, 30}, &m_page, 11));
    // Only the first three events must come in this order; any later messages are ignored.
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ("PreSubclassWindow", g_events[0]);
    EXPECT_EQ("WM_NCCREATE", g_events[1]);
    EXPECT_EQ("WM_CREATE", g_events[2]);
    // BS_TYPEMASK keeps only the button-type bits of the style.
    EXPECT_EQ(static_cast<LONG>(BS_OWNERDRAW), ::GetWindowLongW(button.m_hWnd, GWL_STYLE) & BS_TYPEMASK);
    // The handle must already map to this object, so messages sent during creation reach its
    // overrides.
    EXPECT_EQ(&button, CWnd::FromHandlePermanent(button.m_hWnd));
}

// Both buttons get BM_CLICK. Only the passing button's notification may reach the page, as id 22,
// while the reflected click is logged either way.
TEST_F(WindowDispatchTest, ControlThatAnswersItsClickKeepsItFromTheParent)
{
    RecordingButton answering(true);
    RecordingButton passing(false);
    answering.Create(L"a", WS_CHILD | WS_VISIBLE, {5, 5, 60, 30}, &m_page, 21);
    passing.Create(L"p", WS_CHILD | WS_VISIBLE, {70, 5, 130, 30}, &m_page, 22);
    ::SendMessageW(answering.m_hWnd, BM_CLICK, 0, 0);
    ::SendMessageW(passing.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_FALSE(Happened("page: BN_CLICKED 21"));
    EXPECT_TRUE(Happened("page: BN_CLICKED 22"));
    EXPECT_TRUE(Happened("button: reflected BN_CLICKED"));
}

TEST_F(WindowDispatchTest, OwnerDrawingAndColoursGoToTheControl)
{
    RecordingButton button;
    ColouredStatic label;
    RecordingListBox list;
    button.Create(L"b", WS_CHILD | WS_VISIBLE, {5, 5, 60, 30}, &m_page, 31);
    label.Create(L"label", WS_CHILD | WS_VISIBLE, {5, 40, 60, 60}, &m_page, 32);
    // The list box asks its parent for the row height while it is being made.
    list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, {70, 5, 140, 70}, &m_page, 33);
    // MeasureItem has already run during Create, before any item was added.
    EXPECT_TRUE(Happened("list: MeasureItem"));
    EXPECT_EQ(30, ::SendMessageW(list.m_hWnd, LB_GETITEMHEIGHT, 0, 0));

    ::RedrawWindow(m_frame.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // RDW_UPDATENOW paints at once, so DrawItem must have run by the time RedrawWindow returns.
    EXPECT_TRUE(Happened("button: DrawItem"));

    HDC dc = ::GetDC(label.m_hWnd);
    // Sent to the page as the system would send it. The page passes it on to the control named in
    // lParam, and that control's brush comes back as the result.
    const LRESULT brush = ::SendMessageW(m_page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(label.m_hWnd));
    ::ReleaseDC(label.m_hWnd, dc);
    EXPECT_EQ(reinterpret_cast<LRESULT>(label.m_brush.GetSafeHandle()), brush);
}

// Frame painting is skipped only where there is no frame: a bordered control keeps its border.
TEST_F(WindowDispatchTest, AFramedControlStillGetsItsFrameDrawn)
{
    CWnd framed;
    // A plain CWnd with WS_BORDER, with no owner drawing involved.
    ASSERT_TRUE(framed.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, {10, 40, 110, 70}, &m_page, 31));
    ::RedrawWindow(m_frame.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC dc = ::GetWindowDC(framed.m_hWnd);
    // In the window DC, x 0 lies on the left border and x 10 lies inside it.
    const COLORREF border = ::GetPixel(dc, 0, 10), inside = ::GetPixel(dc, 10, 10);
    ::ReleaseDC(framed.m_hWnd, dc);
    // The border must carry COLOR_WINDOWFRAME and differ from the inside, showing the frame was
    // painted.
    EXPECT_EQ(::GetSysColor(COLOR_WINDOWFRAME), border);
    EXPECT_NE(border, inside);
}

TEST_F(WindowDispatchTest, DestroyedWindowLeavesItsObject)
{
    RecordingButton button;
    button.Create(L"b", WS_CHILD | WS_VISIBLE, {5, 5, 60, 30}, &m_page, 41);
    HWND hWnd = button.m_hWnd;
    // Destroying the page also destroys its child button. Both objects must drop their handles,
    // and the handle must leave the map.
    m_page.DestroyWindow();
    EXPECT_EQ(nullptr, button.m_hWnd);
    EXPECT_EQ(nullptr, m_page.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

// Measures and draws its owner-drawn items itself. itemData is the value given to AppendMenu, 7 in
// the menu test.
class XpMenu : public CMenu {
public:
    void MeasureItem(LPMEASUREITEMSTRUCT item) override
    {
        g_events.push_back("menu: MeasureItem " + std::to_string(item->itemData));
        item->itemWidth = 80;
        item->itemHeight = 20;
    }
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        g_events.push_back("menu: DrawItem " + std::to_string(item->itemData));
    }
};

// Ends the modal menu loop, so TrackPopupMenu returns without any user input.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD)
{
    ::EndMenu();
}

TEST_F(WindowDispatchTest, OwnerDrawnPopupMenuIsMeasuredAndDrawnByItsObject)
{
    XpMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // With MF_OWNERDRAW the last argument is stored as item data instead of text, so 7 comes back
    // in itemData.
    menu.AppendMenu(MF_OWNERDRAW, 501, reinterpret_cast<const void*>(7));
    // A thread timer with no window. It fires after 500 ms while TrackPopupMenu's own loop
    // dispatches messages.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 500, CloseMenu);
    ::SetForegroundWindow(m_frame.m_hWnd);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND. The call
    // blocks until the timer's EndMenu.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, 150, 150, m_frame.m_hWnd);
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(Happened("menu: MeasureItem 7"));
    EXPECT_TRUE(Happened("menu: DrawItem 7"));
    // Menus are mapped from handle to object in the same way as windows.
    EXPECT_EQ(&menu, CMenu::FromHandlePermanent(menu.m_hMenu));
}
// An exception never unwinds into the system's frames: it is reported, the message gets 0 and
// the window goes on working.
TEST_F(WindowDispatchTest, ExceptionStopsAtTheWindowProcedure)
{
    g_reports.clear();
    // The recorder is removed again after the two messages, so later tests do not add to
    // g_reports.
    AfxSetExceptionReporter(RecordReport);
    ThrowingStatic label;
    ASSERT_TRUE(label.Create(L"label", WS_CHILD | WS_VISIBLE, {5, 5, 60, 30}, &m_page, 41));
    // The exception is stopped inside the window procedure and the message returns 0.
    EXPECT_EQ(0, ::SendMessageW(label.m_hWnd, WM_APP + 7, 0, 0));
    // A later message is still dispatched to the override, so the window goes on working.
    EXPECT_EQ(42, ::SendMessageW(label.m_hWnd, WM_APP + 8, 0, 0));
    AfxSetExceptionReporter(nullptr);
    // Exactly one report, giving the place and the exception's what() text.
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ(L"a window procedure: handler failed", g_reports[0]);
}

}  // namespace
