// Skin buttons in a real dialog, driven by messages (BM_CLICK and the mouse messages that a
// click is made of). Pointer-driven cases are in MouseTest.cpp.
#include <gtest/gtest.h>
#include <algorithm>
#include "controls/xSkinButton.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/TestSkins.h"

namespace {
// Control ids, counting up from 1001 in the order of the enumerators.
enum {
    kPush = 1001, kPushNoHover, kCheck, kRadioA, kRadioB, kRadioHidden, kAfterGroup, kOtherRadioA, kOtherRadioB
};

struct SkinButtons {
    // The first radio group is radioA, radioB and the hidden radioHidden, ending at afterGroup's
    // WS_GROUP; otherRadioA and otherRadioB form a second group, which the tests expect to be left
    // alone.
    CxSkinButton push, pushNoHover, check, radioA, radioB, radioHidden, afterGroup, otherRadioA, otherRadioB;

    void Create(CDialogEx& host)
    {
        // Only push is given the optional third and fourth pictures; every other button passes
        // empty names for them.
        Make(push, L"push", WS_CHILD | WS_VISIBLE, {10, 10, 90, 50}, kPush, host, true);
        Make(pushNoHover, L"push", WS_CHILD | WS_VISIBLE, {100, 10, 180, 50}, kPushNoHover, host, false);
        Make(check, L"check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {190, 10, 270, 50}, kCheck, host, false);
        Make(radioA, L"a", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {10, 60, 90, 100}, kRadioA, host, false);
        Make(radioB, L"b", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {100, 60, 180, 100}, kRadioB, host, false);
        // radioHidden is created without WS_VISIBLE, yet still counts as a member of its group.
        Make(radioHidden, L"hidden", WS_CHILD | BS_AUTORADIOBUTTON, {190, 60, 270, 100}, kRadioHidden, host, false);
        Make(afterGroup, L"next", WS_CHILD | WS_VISIBLE | WS_GROUP, {10, 110, 90, 150}, kAfterGroup, host, false);
        Make(otherRadioA, L"c", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {100, 110, 180, 150},
             kOtherRadioA, host, false);
        Make(otherRadioB, L"d", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {190, 110, 270, 150}, kOtherRadioB, host,
             false);
    }

    static void Make(CxSkinButton& button, LPCWSTR text, DWORD style, RECT rect, UINT id, CDialogEx& host,
                     bool withOptionalImages)
    {
        button.Create(text, style, rect, &host, id);
        // The first two pictures are always given; the last two are empty names unless
        // withOptionalImages is set.
        button.SetSkin(L"res/t_btn1.png", L"res/t_btn2.png", withOptionalImages ? L"res/t_btn3.png" : L"",
                       withOptionalImages ? L"res/t_btn4.png" : L"");
    }
};

class SkinButtonTest : public ::testing::Test {
protected:
    // buttons is declared before host, so it exists when the host's lambda creates the controls,
    // and it outlives the host.
    SkinButtonTest() : host([this](CDialogEx& dialog) { buttons.Create(dialog); }) {}

    HWND Item(int id) const { return ::GetDlgItem(host.Hwnd(), id); }
    LRESULT Check(int id) const { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0); }
    int Clicks(int id) const
    {
        int count = 0;
        for (const HostNotification& n : host.Notifications())
            count += n.message == WM_COMMAND && LOWORD(n.wParam) == id && HIWORD(n.wParam) == BN_CLICKED;
        return count;
    }
    COLORREF Centre(int id)
    {
        host.Repaint();
        // (40, 20) is the centre of an 80 by 40 button.
        return WindowPixel(Item(id), 40, 20);
    }

    SkinButtons buttons;
    GuiHost host;
};

TEST_F(SkinButtonTest, KindComesFromTheStyleAndTheButtonBecomesOwnerDrawn)
{
    EXPECT_EQ(kSkinPushButton, buttons.push.GetKind());
    EXPECT_EQ(kSkinCheckBox, buttons.check.GetKind());
    EXPECT_EQ(kSkinRadioButton, buttons.radioA.GetKind());
    // The type bits now read BS_OWNERDRAW even though the button was created as
    // BS_AUTORADIOBUTTON, while GetKind still reports a radio button and WS_GROUP is kept.
    EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), ::GetWindowLongW(Item(kRadioA), GWL_STYLE) & BS_TYPEMASK);
    EXPECT_TRUE(::GetWindowLongW(Item(kRadioA), GWL_STYLE) & WS_GROUP);
}

TEST_F(SkinButtonTest, ClickNotifiesTheParentAndPushButtonsStayUnchecked)
{
    ::SendMessageW(Item(kPush), BM_CLICK, 0, 0);
    EXPECT_EQ(1, Clicks(kPush));
    ::SendMessageW(Item(kPush), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(BST_UNCHECKED, Check(kPush));
    EXPECT_TRUE(SameColor(testskins::kNormal, Centre(kPush)));
}

TEST_F(SkinButtonTest, CheckBoxTogglesBeforeTheParentHearsOfTheClick)
{
    ::SendMessageW(Item(kCheck), BM_CLICK, 0, 0);
    EXPECT_EQ(BST_CHECKED, Check(kCheck));
    ASSERT_EQ(1, Clicks(kCheck));
    // checkAtNotify is the check state at the moment the parent received WM_COMMAND, which shows
    // the toggle came first.
    EXPECT_EQ(BST_CHECKED, host.Notifications().back().checkAtNotify);
    EXPECT_TRUE(SameColor(testskins::kPressed, Centre(kCheck)));

    ::SendMessageW(Item(kCheck), BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, Check(kCheck));
    EXPECT_EQ(BST_UNCHECKED, host.Notifications().back().checkAtNotify);
}

TEST_F(SkinButtonTest, DoubleClickOnACheckBoxTogglesTwice)
{
    // The four messages of a double click, in one go as the system delivers them: a repaint in
    // between would compare the pushed state with the real pointer, which is elsewhere.
    host.Run([&] {
        HWND check = Item(kCheck);
        const LPARAM point = MAKELPARAM(5, 5);
        ::SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, point);
        ::SendMessageW(check, WM_LBUTTONUP, 0, point);
        ::SendMessageW(check, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
        ::SendMessageW(check, WM_LBUTTONUP, 0, point);
    });
    // Two clicks each toggle once, unchecked to checked and back again.
    EXPECT_EQ(2, Clicks(kCheck));
    EXPECT_EQ(BST_UNCHECKED, Check(kCheck));
}

TEST_F(SkinButtonTest, SpaceTogglesACheckBoxAndChecksARadioButton)
{
    ::SendMessageW(Item(kCheck), WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(Item(kCheck), WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(BST_CHECKED, Check(kCheck));
    ::SendMessageW(Item(kRadioB), WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(Item(kRadioB), WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(BST_CHECKED, Check(kRadioB));
}

TEST_F(SkinButtonTest, CheckingARadioButtonUnchecksItsWholeGroupOnly)
{
    ::SendMessageW(Item(kOtherRadioA), BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessageW(Item(kRadioHidden), BM_SETCHECK, BST_CHECKED, 0);
    host.Settle();
    ::SendMessageW(Item(kRadioA), BM_SETCHECK, BST_CHECKED, 0);
    host.Settle();
    EXPECT_EQ(BST_UNCHECKED, Check(kRadioHidden)) << "hidden members belong to the group";
    EXPECT_EQ(BST_CHECKED, Check(kRadioA));

    ::SendMessageW(Item(kRadioB), BM_CLICK, 0, 0);
    host.Settle();
    EXPECT_EQ(BST_UNCHECKED, Check(kRadioA));
    EXPECT_EQ(BST_CHECKED, Check(kRadioB));
    EXPECT_EQ(BST_UNCHECKED, Check(kRadioHidden));
    EXPECT_EQ(BST_CHECKED, Check(kOtherRadioA)) << "the next group is left alone";
    ASSERT_EQ(1, Clicks(kRadioB));
    EXPECT_EQ(BST_CHECKED, host.Notifications().back().checkAtNotify);

    // Clicking the checked radio button again keeps it checked.
    ::SendMessageW(Item(kRadioB), BM_CLICK, 0, 0);
    host.Settle();
    EXPECT_EQ(BST_CHECKED, Check(kRadioB));
}

TEST_F(SkinButtonTest, DisabledButtonShowsItsDisabledImageOrFallsBack)
{
    // The changes and the repaint all happen in one Run, so the disabled state has been drawn
    // before any pixel is sampled.
    host.Run([&] {
        buttons.push.EnableWindow(FALSE);
        buttons.check.SetCheck(BST_CHECKED);
        buttons.check.EnableWindow(FALSE);
        buttons.radioA.EnableWindow(FALSE);
        ::UpdateWindow(host.Hwnd());
    });
    EXPECT_TRUE(SameColor(testskins::kDisabled, Centre(kPush)));
    EXPECT_TRUE(SameColor(testskins::kPressed, Centre(kCheck))) << "checked, no disabled image";
    EXPECT_TRUE(SameColor(testskins::kNormal, Centre(kRadioA))) << "unchecked, no disabled image";
}

TEST_F(SkinButtonTest, MissingSkinDrawsOnlyTheBackground)
{
    host.Run([&] {
        // None of these names resolve to a picture, so only the background remains, compared with
        // a tolerance of 4.
        buttons.push.SetSkin(L"res/none1.png", L"res/none2.png", L"res/none3.png", L"res/none4.png");
        ::UpdateWindow(host.Hwnd());
    });
    EXPECT_TRUE(SameColor(::GetSysColor(COLOR_BTNHIGHLIGHT), Centre(kPush), 4));
}

TEST_F(SkinButtonTest, ToolTipTextAddsOneTool)
{
    host.Run([&] {
        buttons.push.SetToolTipText(L"first");
        // The second call replaces the text rather than adding a tool, so the tool count stays at
        // 1.
        buttons.push.SetToolTipText(L"second");
    });
    HWND tip = buttons.push.GetToolTip().m_hWnd;
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(1, ::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
    wchar_t text[64] = L"";
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = Item(kPush);
    // The tool is looked up by the button's window and uId 1; wParam gives the text buffer's size
    // of 64 characters.
    info.uId = 1;
    info.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(L"second", text);
}

TEST_F(SkinButtonTest, OnlyThePointerMakesTheTooltipWindow)
{
    host.Settle();   // painted through the dialog's own loop
    HWND tip = nullptr;
    // The tooltip handle is read inside Run, on the host's side.
    host.Run([&] { tip = buttons.push.GetToolTip().m_hWnd; });
    EXPECT_EQ(nullptr, tip) << "painting made a tooltip window";
    ::PostMessageW(Item(kPush), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    host.Settle();
    host.Run([&] { tip = buttons.push.GetToolTip().m_hWnd; });
    EXPECT_NE(nullptr, tip);
}

// A window shows few of its buttons' pictures at first: the others are not even read until a
// state shows them (the names have no "res/", so that no other test asks for them).
TEST(SkinButtonPictureTest, ReadsOnlyThePicturesItShows)
{
    // A name counts as read once it appears in testskins::RequestedNames().
    const auto asked = [](const wchar_t* name) {
        const std::vector<std::wstring> names = testskins::RequestedNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    CxSkinButton button;
    GuiHost host([&](CDialogEx& dialog) {
        button.Create(L"push", WS_CHILD | WS_VISIBLE, {10, 10, 90, 50}, &dialog, kPush);
        button.SetSkin(L"t_btn1.png", L"t_btn2.png", L"t_btn3.png", L"t_btn4.png");
    });
    host.Repaint();
    EXPECT_TRUE(SameColor(testskins::kNormal, WindowPixel(button.m_hWnd, 40, 20)));
    // After the first paint only the normal picture is on screen, so the pressed one must not have
    // been requested yet.
    EXPECT_FALSE(asked(L"t_btn2.png")) << "the pressed picture was read while not shown";

    // SetState(TRUE) shows the pressed picture, and only at that point may it be read.
    host.Run([&] { button.SetState(TRUE); });
    host.Repaint();
    EXPECT_TRUE(SameColor(testskins::kPressed, WindowPixel(button.m_hWnd, 40, 20)));
    EXPECT_TRUE(asked(L"t_btn2.png"));
}
}  // namespace
