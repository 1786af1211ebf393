/*
 * Puts a CMyProgressCtrl into a GuiHost dialog and checks what it draws by sampling single window
 * pixels. The fixture builds a bar at id 3001 with range 0..100 inside the host's creation
 * callback, and At repaints before it reads a pixel on row 11. Positions are set through the C++
 * setters inside host.Run or through PBM_ messages sent straight to the window, and the tests
 * compare GetPercent, GetPos and colours. A separate test parents the bar on a window that answers
 * WM_GETFONT, in order to follow the font of the percent text.
 */
#include <gtest/gtest.h>
#include "controls/MyProgressCtrl.h"
#include "tests/controls/GuiHost.h"

namespace {
// The bar is 211 by 24: its track is 200 wide, so a percentage is as many half pixels.
class ProgressCtrlTest : public ::testing::Test {
protected:
    // bar is declared before host, so it is constructed first and already exists when the host
    // runs its creation lambda; it is also destroyed after host.
    ProgressCtrlTest()
        : host([this](CDialogEx& dialog) {
              bar.Create(WS_CHILD | WS_VISIBLE, {10, 10, 221, 34}, &dialog, 3001);
              bar.SetRange(0, 100);
          })
    {
    }

    COLORREF At(int x)
    {
        host.Repaint();
        // Row 11 lies in the middle of the bar's height of 24.
        return WindowPixel(bar.m_hWnd, x, 11);
    }

    CMyProgressCtrl bar;
    GuiHost host;
};

const COLORREF kFill = RGB(0, 0, 255);
const COLORREF kTrack = RGB(173, 216, 230);
// 70 % of the track colour (173, 216, 230) is 121.1, 151.2 and 161, truncated to (121, 151, 161).
const COLORREF kEndFace = RGB(121, 151, 161);   // the track colour at 70 %

TEST_F(ProgressCtrlTest, EmptyFullAndHalfWayBars)
{
    host.Run([&] { bar.SetPos(0); });
    EXPECT_EQ(0, bar.GetPercent());
    EXPECT_TRUE(SameColor(kEndFace, At(5))) << "the empty bar shows its darker end face";
    EXPECT_TRUE(SameColor(kTrack, At(50)));
    EXPECT_TRUE(SameColor(kTrack, At(180)));

    // At 50 % the fill covers 100 of the 200 track pixels, so x = 50 is filled and x = 160 is
    // still track.
    host.Run([&] { bar.SetPos(50); });
    EXPECT_EQ(50, bar.GetPercent());
    EXPECT_TRUE(SameColor(kFill, At(50)));
    EXPECT_TRUE(SameColor(kTrack, At(160)));

    host.Run([&] { bar.SetPos(100); });
    EXPECT_EQ(100, bar.GetPercent());
    EXPECT_TRUE(SameColor(kFill, At(5))) << "no end face at 100 %";
    EXPECT_TRUE(SameColor(kFill, At(50)));
    EXPECT_TRUE(SameColor(kFill, At(180)));
}

TEST_F(ProgressCtrlTest, SetterClampsToTheRange)
{
    // 250 is held at the maximum of 100, and -5 at the minimum of 0.
    host.Run([&] { bar.SetPos(250); });
    EXPECT_EQ(100, bar.GetPos());
    EXPECT_EQ(100, bar.GetPercent());
    host.Run([&] { bar.SetPos(-5); });
    EXPECT_EQ(0, bar.GetPos());
}

TEST_F(ProgressCtrlTest, DrawsThePositionGivenToTheControlDirectly)
{
    ::SendMessageW(bar.m_hWnd, PBM_SETPOS, 75, 0);
    EXPECT_EQ(75, bar.GetPercent());
    EXPECT_TRUE(SameColor(kFill, At(120)));
    ::SendMessageW(bar.m_hWnd, PBM_SETRANGE32, 50, 150);
    ::SendMessageW(bar.m_hWnd, PBM_SETPOS, 100, 0);
    EXPECT_EQ(50, bar.GetPercent()) << "a positive minimum counts from itself";
}

TEST_F(ProgressCtrlTest, PercentTextNeedsAParentFont)
{
    // The host's template font gives the text; its pixels are dark on the track at the centre.
    host.Run([&] { bar.SetPos(0); });
    bool darkInMiddle = false;
    host.Repaint();
    // Only the text is dark here: the track's red channel is 173 and the bar is empty, so any red
    // value under 90 between x = 90 and 119 comes from the text.
    for (int x = 90; x < 120 && !darkInMiddle; ++x)
        for (int y = 4; y < 20 && !darkInMiddle; ++y)
            darkInMiddle = GetRValue(WindowPixel(bar.m_hWnd, x, y)) < 90;
    EXPECT_TRUE(darkInMiddle);
}

// A parent that answers WM_GETFONT with the font it is given.
class FontParent : public CWnd {
public:
    HFONT font = nullptr;
    // Every message other than WM_GETFONT goes on to the normal handling.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message != WM_GETFONT)
            return false;
        result = reinterpret_cast<LRESULT>(font);
        return true;
    }
};

HFONT PixelFont(int height)
{
    LOGFONTW logFont = {};
    // A negative lfHeight asks for a character height of that many pixels rather than a cell
    // height.
    logFont.lfHeight = -height;
    ::lstrcpyW(logFont.lfFaceName, L"Tahoma");
    return ::CreateFontIndirectW(&logFont);
}

// The text's font is kept between paints, but follows the parent's font when that changes.
TEST(ProgressCtrlFontTest, PercentTextFollowsTheParentsFont)
{
    FontParent parent;
    CMyProgressCtrl bar;
    HFONT small = PixelFont(9), large = PixelFont(18);
    parent.font = small;
    GuiHost host([&](CDialogEx& dialog) {
        parent.CreateEx(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, {10, 10, 231, 44}, &dialog, 0);
        // The bar is a child of FontParent, so its WM_GETFONT goes to the parent's OnMessage.
        bar.Create(WS_CHILD | WS_VISIBLE, {0, 0, 211, 34}, &parent, 3001);
        bar.SetRange(0, 100);
        bar.SetPos(0);
    });
    // The height the dark text takes in the middle of the bar.
    auto textHeight = [&] {
        host.Repaint();
        int top = -1, bottom = -1;
        // For each row, the first dark pixel between x = 80 and 129 marks the row as text; top is
        // the first such row and bottom the last.
        for (int y = 0; y < 34; ++y) {
            for (int x = 80; x < 130; ++x) {
                if (GetRValue(WindowPixel(bar.m_hWnd, x, y)) < 90) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int smallHeight = textHeight();
    host.Run([&] { parent.font = large; });
    const int largeHeight = textHeight();
    EXPECT_GT(smallHeight, 0);
    // The large font must be more than half as tall again as the small one; a small height of 7
    // needs more than 10 (7 * 3 / 2).
    EXPECT_GT(largeHeight, smallHeight * 3 / 2) << smallHeight;
    host.Run([&] { parent.font = small; });
    // Going back must give exactly the first height, which shows the font is followed in both
    // directions.
    EXPECT_EQ(smallHeight, textHeight());
    // The bar is destroyed before its fonts are deleted.
    host.Run([&] { bar.DestroyWindow(); });
    ::DeleteObject(small);
    ::DeleteObject(large);
}

TEST_F(ProgressCtrlTest, ThePointerMakesTheTooltipWithItsText)
{
    host.Run([&] { bar.SetToolTipText(L"checking"); });
    host.Settle();
    // Setting the text on its own makes no tooltip window; the posted mouse move, handled during
    // Settle, is what creates one.
    EXPECT_EQ(L"(no tooltip)", ToolTipText(bar.m_hWnd));
    ::PostMessageW(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    host.Settle();
    EXPECT_EQ(L"checking", ToolTipText(bar.m_hWnd));
}
}  // namespace
