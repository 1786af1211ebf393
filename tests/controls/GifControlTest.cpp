/*
 * Tests the GIF animation control inside a GuiHost dialog. The fixture creates one control that
 * loads a three-frame test GIF and one whose file is missing, and control calls run on the host
 * through host.Run. Frame reads the current frame index, and Step delivers a single timer tick by
 * hand, so frames advance only when a test asks. The pixel at (16,16) shows which frame is drawn:
 * red for frame 0, green for frame 1 and blue for frame 2. The current index is the next frame to
 * show, so after one Play and one Step the index is 2 while green is drawn.
 */
#include <gtest/gtest.h>
#include <set>
#include "controls/GIFControl.h"
#include "tests/controls/GuiHost.h"

namespace {
class GifControlTest : public ::testing::Test {
protected:
    // The callback fills loaded and missingLoaded, which works because members are initialised in
    // declaration order: host comes last, so gif, missing and both flags exist and already hold
    // their defaults before the callback runs.
    GifControlTest()
        : host([this](CDialogEx& dialog) {
              gif.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {10, 10, 42, 42}, &dialog);
              missing.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {60, 10, 92, 42}, &dialog);
              loaded = gif.Load(L"res/t_anim.gif");
              missingLoaded = missing.Load(L"res/no-such.gif");
          })
    {
    }

    int Frame()
    {
        int frame = -1;
        // The index is read through host.Run rather than directly.
        host.Run([&] { frame = gif.GetCurrentFrame(); });
        return frame;
    }

    // One tick, delivered as the timer delivers it; the timer it re-arms is stopped at once so
    // that only the test moves the frames.
    void Step()
    {
        // The tick arrives through SendMessage, as the real timer would deliver it. UpdateWindow
        // then paints at once, so the pixel read that follows sees the new frame.
        host.Run([&] {
            gif.SendMessage(WM_TIMER, 1, 0);
            gif.KillTimer(1);
            gif.UpdateWindow();
        });
    }

    CGIFControl gif;
    CGIFControl missing;
    BOOL loaded = FALSE;
    BOOL missingLoaded = TRUE;
    // Declared after the controls, so it is destroyed before them.
    GuiHost host;
};

TEST_F(GifControlTest, ReadsFramesAndDelaysWithSeventyMillisecondsForNone)
{
    ASSERT_TRUE(loaded);
    EXPECT_EQ(3, gif.GetFrameCount());
    // Frames 0 and 2 report 70 ms and frame 1 reports 50 ms. An index past the three frames also
    // gets 70.
    EXPECT_EQ(70u, gif.GetFrameDelayMs(0));
    EXPECT_EQ(50u, gif.GetFrameDelayMs(1));
    EXPECT_EQ(70u, gif.GetFrameDelayMs(2));
    EXPECT_EQ(70u, gif.GetFrameDelayMs(7)) << "a frame without a listed delay";
    host.Repaint();
    EXPECT_TRUE(SameColor(RGB(255, 0, 0), WindowPixel(gif.m_hWnd, 16, 16))) << "idle on frame 0";
}

TEST_F(GifControlTest, TimerStepsTheFramesRoundAndStopShowsFrameZero)
{
    host.Run([&] {
        gif.Play();
        gif.KillTimer(1);   // the test steps the frames itself
    });
    EXPECT_TRUE(gif.IsPlaying());
    // Play has already moved the index to 1, the frame the first tick will draw.
    EXPECT_EQ(1, Frame());
    Step();
    EXPECT_TRUE(SameColor(RGB(0, 200, 0), WindowPixel(gif.m_hWnd, 16, 16))) << "frame 1 shows";
    EXPECT_EQ(2, Frame());
    host.Run([&] {
        gif.Play();
        gif.KillTimer(1);
    });
    EXPECT_EQ(2, Frame()) << "a second Play does not restart";
    Step();
    EXPECT_EQ(0, Frame()) << "wraps after the last frame";
    EXPECT_TRUE(SameColor(RGB(0, 0, 255), WindowPixel(gif.m_hWnd, 16, 16)));

    host.Run([&] {
        gif.Stop();
        gif.UpdateWindow();
    });
    EXPECT_FALSE(gif.IsPlaying());
    EXPECT_EQ(0, Frame());
    EXPECT_TRUE(SameColor(RGB(255, 0, 0), WindowPixel(gif.m_hWnd, 16, 16)));
    Step();
    // After Stop, further ticks leave the index at 0.
    EXPECT_EQ(0, Frame()) << "a stopped view ignores stray ticks";
}

TEST_F(GifControlTest, PlaysByItselfOnItsTimer)
{
    host.Run([&] { gif.Play(); });
    std::set<int> seen;
    // Samples the index every 10 ms for up to 100 rounds (about one second) and stops early once
    // all three indices have been seen.
    for (int i = 0; i < 100 && seen.size() < 3; ++i) {
        seen.insert(Frame());
        ::Sleep(10);
    }
    EXPECT_EQ(3u, seen.size());
    host.Run([&] { gif.Stop(); });
}

TEST_F(GifControlTest, MissingGifStaysBlankAndDoesNotPlay)
{
    EXPECT_FALSE(missingLoaded);
    EXPECT_EQ(0, missing.GetFrameCount());
    host.Run([&] { missing.Play(); });
    EXPECT_FALSE(missing.IsPlaying());
    ::SendMessageW(missing.m_hWnd, WM_TIMER, 1, 0);
    host.Run([&] { missing.RedrawWindow(); });
    // A tolerance of 4 is allowed when comparing against the button-face colour.
    EXPECT_TRUE(SameColor(::GetSysColor(COLOR_BTNFACE), WindowPixel(missing.m_hWnd, 16, 16), 4));
}

// Decoded ahead on a worker thread, the GIF is the same to the Load that takes it over; a Load
// of another name decodes that one, and a prefetch nobody took goes with the control.
TEST(GifPrefetchTest, LoadTakesOverThePrefetchOfItsNameOnly)
{
    // All three prefetches start before any window exists. Other's prefetch is of a different name
    // from the one it later loads, so it gets 0 frames, and untaken is never created at all.
    CGIFControl prefetched, other, untaken;
    BOOL prefetchedLoaded = FALSE, otherLoaded = TRUE;
    prefetched.Prefetch(L"res/t_anim.gif");
    other.Prefetch(L"res/t_anim.gif");
    untaken.Prefetch(L"res/t_anim.gif");
    GuiHost host([&](CDialogEx& dialog) {
        prefetched.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {10, 10, 42, 42}, &dialog);
        other.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {60, 10, 92, 42}, &dialog);
        prefetchedLoaded = prefetched.Load(L"res/t_anim.gif");
        otherLoaded = other.Load(L"res/no-such.gif");
    });
    ASSERT_TRUE(prefetchedLoaded);
    EXPECT_EQ(3, prefetched.GetFrameCount());
    EXPECT_EQ(50u, prefetched.GetFrameDelayMs(1));
    host.Repaint();
    EXPECT_TRUE(SameColor(RGB(255, 0, 0), WindowPixel(prefetched.m_hWnd, 16, 16)));
    EXPECT_FALSE(otherLoaded);
    EXPECT_EQ(0, other.GetFrameCount());
}
}  // namespace
