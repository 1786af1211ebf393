// Real pointer input (xdotool on the X display): hover, capture while the button is held, and
// leave tracking, which messages sent by a test cannot imitate.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "classlib/CWinApp.h"
#include "controls/ColorButton.h"
#include "controls/HyperLink.h"
#include "controls/MyMessageBox.h"
#include "controls/xSkinButton.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/MouseInput.h"
#include "tests/controls/TestSkins.h"

namespace {
// The ids run upwards from 4001 in this order; kColor and kLink follow the skin buttons.
enum { kPush = 4001, kPushNoHover, kCheck, kCheckNoHover, kRadioA, kRadioB, kColor, kLink };

// Drives the controls with real pointer input, so the tests need an X display and the xdotool
// program.
class MouseTest : public ::testing::Test {
protected:
    // The host calls this lambda to create the children inside its dialog, so every control exists
    // once the constructor body runs.
    MouseTest()
        : host([this](CDialogEx& dialog) {
              Make(push, WS_CHILD | WS_VISIBLE, {20, 20, 100, 60}, kPush, dialog, true);
              Make(pushNoHover, WS_CHILD | WS_VISIBLE, {120, 20, 200, 60}, kPushNoHover, dialog, false);
              Make(check, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {20, 80, 100, 120}, kCheck, dialog, false);
              // WS_GROUP starts the group that holds the two auto radio buttons, which makes
              // checking one uncheck the other.
              Make(radioA, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {20, 140, 100, 180}, kRadioA, dialog,
                   false);
              Make(radioB, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {120, 140, 200, 180}, kRadioB, dialog, false);
              // Its own WS_GROUP ends the radio group before the colour button.
              color.Create(L"确定", WS_CHILD | WS_VISIBLE | WS_GROUP, {220, 20, 320, 55}, &dialog, kColor);
              // As the tests check, the second colour fills the button at rest and the fourth
              // fills it while the pointer is over it.
              color.SetColors(RGB(255, 255, 255), RGB(13, 150, 255), RGB(255, 255, 255), RGB(5, 135, 229));
              link.Create(L"官方网站", WS_CHILD | WS_VISIBLE, {220, 80, 320, 100}, &dialog, kLink);
          })
    {
        // Each test begins with the pointer away from the controls, so none starts out hovered.
        mouse::MoveTo(700, 700);   // away from everything
        host.Settle();
    }

    // With hoverImage false the hover slot gets an empty path, and such a push button shows its
    // pressed image on hover instead.
    static void Make(CxSkinButton& button, DWORD style, RECT rect, UINT id, CDialogEx& host, bool hoverImage)
    {
        button.Create(L"", style, rect, &host, id);
        button.SetSkin(L"res/t_btn1.png", L"res/t_btn2.png", hoverImage ? L"res/t_btn3.png" : L"", L"");
    }

    HWND Item(int id) const { return ::GetDlgItem(host.Hwnd(), id); }
    // The default point (40, 20) lies well inside each 80 by 40 skin button. Settling first lets
    // pending paints land before the pixel is read.
    COLORREF Pixel(int id, int x = 40, int y = 20)
    {
        host.Settle();
        return WindowPixel(Item(id), x, y);
    }
    bool MoveOnto(int id)
    {
        const POINT centre = mouse::CentreOf(Item(id));
        return mouse::MoveTo(centre.x, centre.y);
    }
    // A point of the host that no control covers: Wine sees the pointer only over its windows.
    bool MoveToEmptyPlace()
    {
        // The controls reach only x 320 and y 180, so this client point of the host is uncovered.
        POINT empty = {380, 280};
        ::ClientToScreen(host.Hwnd(), &empty);
        return mouse::MoveTo(empty.x, empty.y);
    }
    // Leave tracking and the link's hover timer look at the pointer from time to time.
    template <typename Condition>
    bool Eventually(Condition condition)
    {
        // The loop makes up to 150 tries with a 10 ms pause, about 1.5 seconds plus settling time,
        // before it gives up.
        for (int i = 0; i < 150; ++i) {
            host.Settle();
            if (condition())
                return true;
            ::Sleep(10);
        }
        return false;
    }
    // Counts the BN_CLICKED notifications the host has recorded from this id, so a press released
    // off the control adds nothing.
    int Clicks(int id) const
    {
        int count = 0;
        for (const HostNotification& n : host.Notifications())
            count += n.message == WM_COMMAND && LOWORD(n.wParam) == id && HIWORD(n.wParam) == BN_CLICKED;
        return count;
    }

    // The host is declared last, so it is constructed after these members and destroyed before
    // them, while its callback's controls still exist.
    CxSkinButton push, pushNoHover, check, radioA, radioB;
    CColorButton color;
    CHyperLink link;
    GuiHost host;
};

TEST_F(MouseTest, HoverShowsTheHoverImageOrThePressedOne)
{
    ASSERT_TRUE(MoveOnto(kPush));
    EXPECT_TRUE(SameColor(testskins::kHover, Pixel(kPush)));
    ASSERT_TRUE(MoveOnto(kPushNoHover));
    // Without a hover image, hovering shows the pressed image.
    EXPECT_TRUE(SameColor(testskins::kPressed, Pixel(kPushNoHover))) << "a push button without hover image";
    // Moving onto the other button ends the first one's hover only when leave tracking notices,
    // hence the polling.
    EXPECT_TRUE(Eventually([&] { return !push.IsHover(); })) << "leaving ends the hover";
    EXPECT_TRUE(SameColor(testskins::kNormal, Pixel(kPush)));
}

TEST_F(MouseTest, CheckBoxHoverFramesItsNormalImage)
{
    // Column 0 is the button's outer edge; the hover frame covers it, and the image moves one
    // pixel inside.
    EXPECT_TRUE(SameColor(testskins::kNormal, Pixel(kCheck, 0, 20))) << "at rest the image fills the button";
    ASSERT_TRUE(MoveOnto(kCheck));
    EXPECT_TRUE(SameColor(testskins::kNormal, Pixel(kCheck)));
    EXPECT_FALSE(SameColor(testskins::kNormal, Pixel(kCheck, 0, 20))) << "inset by one pixel inside the frame";
}

TEST_F(MouseTest, HeldButtonFollowsThePointerAndClicksOnlyWhenReleasedOverIt)
{
    ASSERT_TRUE(MoveOnto(kPush));
    ASSERT_TRUE(mouse::Press());
    EXPECT_TRUE(SameColor(testskins::kPressed, Pixel(kPush)));
    // The button keeps the capture while it is held, so moving off it only redraws it as normal.
    ASSERT_TRUE(mouse::MoveTo(600, 600));
    EXPECT_TRUE(SameColor(testskins::kNormal, Pixel(kPush))) << "off the button while held";
    ASSERT_TRUE(MoveOnto(kPush));
    EXPECT_TRUE(SameColor(testskins::kPressed, Pixel(kPush))) << "back on it";
    ASSERT_TRUE(mouse::Release());
    host.Settle();
    EXPECT_EQ(1, Clicks(kPush));

    ASSERT_TRUE(MoveOnto(kCheck));
    ASSERT_TRUE(mouse::Press());
    ASSERT_TRUE(mouse::MoveTo(600, 600));
    ASSERT_TRUE(mouse::Release());
    host.Settle();
    // Releasing outside the check box neither toggles it nor sends a click.
    EXPECT_EQ(BST_UNCHECKED, ::SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0)) << "released off the check box";
    EXPECT_EQ(0, Clicks(kCheck));
}

TEST_F(MouseTest, ClicksCheckAndRadioButtons)
{
    ASSERT_TRUE(MoveOnto(kCheck));
    ASSERT_TRUE(mouse::Click());
    host.Settle();
    EXPECT_EQ(BST_CHECKED, ::SendMessageW(Item(kCheck), BM_GETCHECK, 0, 0));

    ASSERT_TRUE(MoveOnto(kRadioA));
    ASSERT_TRUE(mouse::Click());
    ASSERT_TRUE(MoveOnto(kRadioB));
    ASSERT_TRUE(mouse::Click());
    host.Settle();
    // Only the first click on each radio button changes its state, and each sends exactly one
    // notification.
    EXPECT_EQ(BST_UNCHECKED, ::SendMessageW(Item(kRadioA), BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, ::SendMessageW(Item(kRadioB), BM_GETCHECK, 0, 0));
    EXPECT_EQ(1, Clicks(kRadioA));
    EXPECT_EQ(1, Clicks(kRadioB));
}

TEST_F(MouseTest, ColourButtonAndLinkChangeWhileThePointerIsOverThem)
{
    EXPECT_TRUE(SameColor(RGB(13, 150, 255), Pixel(kColor, 10, 10)));
    ASSERT_TRUE(MoveOnto(kColor));
    // A tolerance of 4 allows for small colour differences in the hover fill.
    EXPECT_TRUE(SameColor(RGB(5, 135, 229), Pixel(kColor, 10, 10), 4));
    EXPECT_TRUE(color.IsHover());

    ASSERT_TRUE(MoveOnto(kLink));
    // The link's hover is noticed by a timer, so it may appear only some time after the pointer
    // arrives.
    EXPECT_TRUE(Eventually([&] { return link.IsHover(); }));
    EXPECT_TRUE(Eventually([&] { return !color.IsHover(); }));
    EXPECT_TRUE(SameColor(RGB(13, 150, 255), Pixel(kColor, 10, 10)));
    ASSERT_TRUE(MoveToEmptyPlace());
    EXPECT_TRUE(Eventually([&] { return !link.IsHover(); }));
}

// The box runs a modal loop that blocks its thread, so it is shown from a worker thread while this
// thread drives the pointer.
TEST_F(MouseTest, ClickOnTheMessageBoxBodyStopsItsCountdown)
{
    // The host dialog serves as the application's main window while the box is shown, and it is
    // cleared again at the end.
    AfxGetApp()->m_pMainWnd = &host.Dialog();
    std::atomic<DWORD> threadId{0};
    int result = -1;
    std::thread worker([&] {
        threadId = ::GetCurrentThreadId();
        result = ShowMyMessageBox(L"十秒后自动选择是", 0x24, TRUE, 3);
    });
    // WaitForThreadDialog needs the worker's thread id, so the test spins until the worker has
    // published it.
    while (!threadId)
        ::Sleep(1);
    HWND box = WaitForThreadDialog(threadId, nullptr, 10000);
    ASSERT_NE(nullptr, box);
    HWND yes = ::GetDlgItem(box, CMyMessageBox::kFirstButtonId);
    ::Sleep(1200);
    // A countdown of 3 reads 2 after about one second, shown in brackets after the first button's
    // caption.
    EXPECT_EQ(L"是(2)", WindowText(yes));
    // A point of the box's client area with no control under it.
    POINT body = {30, 130};   // below the icon, left of the buttons
    ::ClientToScreen(box, &body);
    ASSERT_TRUE(mouse::MoveTo(body.x, body.y));
    ASSERT_TRUE(mouse::Click());
    ::Sleep(3000);
    EXPECT_TRUE(::IsWindowVisible(box)) << "the countdown stopped for good";
    EXPECT_EQ(L"是", WindowText(yes));
    ::SendMessageW(::GetDlgItem(box, CMyMessageBox::kSecondButtonId), BM_CLICK, 0, 0);
    worker.join();
    EXPECT_EQ(IDNO, result);
    AfxGetApp()->m_pMainWnd = nullptr;
}
}  // namespace
