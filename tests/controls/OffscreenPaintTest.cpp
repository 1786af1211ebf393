// A window painting off-screen draws its simple children into its own picture on a full paint.
// Two panels side by side hold the same children; in the second none may be drawn by its parent.
// Whatever the first panel draws for its children must be what the children draw themselves.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "classlib/OffscreenPaint.h"
#include "controls/ColorText_Static.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/TestSkins.h"

namespace {
const wchar_t kPlainClass[] = L"VarnixTestPlainWindow";
const int kPanelWidth = 200, kPanelHeight = 100;

LPCWSTR PlainClass()
{
    static const ATOM atom = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kPlainClass;
        return ::RegisterClassW(&windowClass);
    }();
    return atom ? kPlainClass : nullptr;
}

// A child that counts its own paints and may be kept from being drawn by its parent.
template <typename Control>
class Counted : public Control {
public:
    bool printable = true;
    int ownPaints = 0;

    bool PrintsLikeItPaints() const override { return printable && Control::PrintsLikeItPaints(); }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_PAINT)
            ++ownPaints;
        return Control::OnMessage(message, wParam, lParam, result);
    }
};

// Corrects its own state while it draws the first time (as a held button does), which asks for
// one more paint of its own.
class SelfCorrecting : public Counted<CPicStaticCtrl> {
public:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_PRINTCLIENT && !m_corrected) {
            m_corrected = true;
            Invalidate(FALSE);
        }
        return Counted<CPicStaticCtrl>::OnMessage(message, wParam, lParam, result);
    }

private:
    bool m_corrected = false;
};

// Paints itself green with BeginPaint, as a control of another library would.
class SelfPainter : public CWnd {
public:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        HBRUSH green = ::CreateSolidBrush(RGB(0, 160, 0));
        ::FillRect(dc, &ps.rcPaint, green);
        ::DeleteObject(green);
        ::EndPaint(m_hWnd, &ps);
        result = 0;
        return true;
    }
};

// A page-like window: a light yellow background painted off-screen, never erased.
class Panel : public CWnd {
public:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        switch (message) {
        case WM_ERASEBKGND:
            result = TRUE;
            return true;
        case WM_PAINT:
            PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
                HBRUSH background = ::CreateSolidBrush(RGB(255, 250, 200));
                ::FillRect(dc, &client, background);
                ::DeleteObject(background);
            });
            result = 0;
            return true;
        }
        return false;
    }
};

// Like the main window's header: a picture clipping its siblings, first and so on top, with a
// button lying on it; a transparent text; a picture overlapping a window that paints itself.
struct PanelContents {
    Panel panel;
    Counted<CPicStaticCtrl> header;
    Counted<CxSkinButton> button;
    Counted<CColorText_Static> text;
    SelfPainter other;
    Counted<CPicStaticCtrl> overOther;
    Counted<CPicStaticCtrl> overOverOther;   // overlaps only overOther, lying below it
    Counted<CPicStaticCtrl> upper, lower;   // overlapping, neither clipping the other
    SelfCorrecting correcting;

    void Create(CWnd& parent, int left, bool printable)
    {
        header.printable = button.printable = text.printable = overOther.printable = printable;
        upper.printable = lower.printable = overOverOther.printable = correcting.printable = printable;
        panel.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, {left, 10, left + kPanelWidth, 10 + kPanelHeight},
                       &parent, 0);
        header.Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, {0, 0, 200, 40}, &panel, 1);
        const std::string purple = testskins::MakeSolidPng(4, 4, testskins::kPicture);
        header.SetImage(reinterpret_cast<const BYTE*>(purple.data()), static_cast<int>(purple.size()));
        button.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {150, 5, 190, 35}, &panel, 2);
        button.SetSkin(L"res/t_btn1.png", L"res/t_btn2.png", L"", L"");
        text.Create(L"Aa Bb", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, {10, 50, 100, 70}, &panel, 3);
        text.SetTransparent(TRUE);
        text.SetTextColor(RGB(200, 0, 0));
        other.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, {120, 50, 180, 90}, &panel, 4);
        overOther.Create(L"", WS_CHILD | WS_VISIBLE, {160, 70, 200, 100}, &panel, 5);
        overOther.SetImage(reinterpret_cast<const BYTE*>(purple.data()), static_cast<int>(purple.size()));
        const std::string orange = testskins::MakeSolidPng(4, 4, testskins::kIcon);
        overOverOther.Create(L"", WS_CHILD | WS_VISIBLE, {185, 55, 200, 75}, &panel, 8);
        overOverOther.SetImage(reinterpret_cast<const BYTE*>(orange.data()), static_cast<int>(orange.size()));
        upper.Create(L"", WS_CHILD | WS_VISIBLE, {10, 75, 60, 95}, &panel, 6);
        upper.SetImage(reinterpret_cast<const BYTE*>(purple.data()), static_cast<int>(purple.size()));
        lower.Create(L"", WS_CHILD | WS_VISIBLE, {40, 75, 90, 95}, &panel, 7);
        lower.SetImage(reinterpret_cast<const BYTE*>(orange.data()), static_cast<int>(orange.size()));
        correcting.Create(L"", WS_CHILD | WS_VISIBLE, {110, 0, 140, 20}, &panel, 9);
        correcting.SetImage(reinterpret_cast<const BYTE*>(orange.data()), static_cast<int>(orange.size()));
    }
};

std::vector<COLORREF> PanelPixels(const Panel& panel)
{
    std::vector<COLORREF> pixels;
    HDC dc = ::GetDC(panel.m_hWnd);
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x)
            pixels.push_back(::GetPixel(dc, x, y));
    ::ReleaseDC(panel.m_hWnd, dc);
    return pixels;
}

// The first differing pixel, as "x,y", or empty.
std::string FirstDifference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            return std::to_string(i % kPanelWidth) + "," + std::to_string(i / kPanelWidth);
    }
    return a.size() == b.size() ? "" : "sizes";
}

class OffscreenPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testskins::Install();
        m_host = std::make_unique<GuiHost>(
            [this](CDialogEx& dialog) {
                m_printed.Create(dialog, 10, true);
                m_selfPainted.Create(dialog, 230, false);
            },
            450, 130);
        m_host->Repaint();
    }

    PanelContents m_printed, m_selfPainted;
    std::unique_ptr<GuiHost> m_host;
};

TEST_F(OffscreenPaintTest, AFullPaintDrawsTheChildrenAsTheyDrawThemselves)
{
    EXPECT_EQ("", FirstDifference(PanelPixels(m_printed.panel), PanelPixels(m_selfPainted.panel)));
    EXPECT_TRUE(SameColor(testskins::kNormal, WindowPixel(m_printed.panel.m_hWnd, 170, 20), 0))
        << "the button lies on the header";
    EXPECT_TRUE(SameColor(RGB(0, 160, 0), WindowPixel(m_printed.panel.m_hWnd, 130, 60), 0));
    EXPECT_TRUE(SameColor(testskins::kIcon, WindowPixel(m_printed.panel.m_hWnd, 50, 85), 0))
        << "of two overlapping siblings the lower one paints last";

    EXPECT_EQ(0, m_printed.header.ownPaints);
    EXPECT_EQ(0, m_printed.button.ownPaints);
    EXPECT_EQ(0, m_printed.text.ownPaints);
    EXPECT_GT(m_printed.overOther.ownPaints, 0) << "it overlaps a window that paints itself";
    EXPECT_GT(m_printed.overOverOther.ownPaints, 0) << "it overlaps a picture that paints itself";
    EXPECT_EQ(1, m_printed.correcting.ownPaints) << "what it asked for while drawn";
    EXPECT_GT(m_selfPainted.header.ownPaints, 0);
    EXPECT_GT(m_selfPainted.text.ownPaints, 0);
}

// A partial paint of the parent leaves the children to themselves, and a child's own pending
// paint is never taken away by its parent's.
TEST_F(OffscreenPaintTest, APartialPaintLeavesTheChildrenTheirOwnPaint)
{
    for (PanelContents* contents : {&m_printed, &m_selfPainted}) {
        m_host->Run([contents] {
            contents->text.SetWindowText(L"Cc Dd");
            ::InvalidateRect(contents->text.m_hWnd, nullptr, FALSE);
            const RECT corner = {0, 90, 10, 100};
            ::InvalidateRect(contents->panel.m_hWnd, &corner, FALSE);
        });
    }
    m_host->Settle();
    m_host->Run([this] { ::UpdateWindow(m_host->Hwnd()); });
    EXPECT_GT(m_printed.text.ownPaints, 0);
    EXPECT_EQ("", FirstDifference(PanelPixels(m_printed.panel), PanelPixels(m_selfPainted.panel)));

    // A full redraw of the parent alone draws its children again.
    const int paintsBefore = m_printed.header.ownPaints;
    m_host->Run([this] {
        ::RedrawWindow(m_printed.panel.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ::RedrawWindow(m_selfPainted.panel.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    EXPECT_EQ(paintsBefore, m_printed.header.ownPaints);
    EXPECT_EQ("", FirstDifference(PanelPixels(m_printed.panel), PanelPixels(m_selfPainted.panel)));
}
}  // namespace
