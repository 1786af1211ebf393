// The modal loop: MFC's centring rule, PreTranslateMessage up the parent chain before the dialog
// manager, timers, and answers by EndDialog.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "classlib/CDialogEx.h"
#include "classlib/CEdit.h"
#include "classlib/CFileDialog.h"
#include "classlib/CFont.h"
#include "tests/classlib/WindowTestIds.h"

namespace {
// Ends itself from a posted message once it has run its loop, noting where it stood.
class PlacedDialog : public CDialogEx {
public:
    // moveItself decides whether OnInitDialog moves the dialog to 3,4 before it is shown.
    PlacedDialog(UINT id, bool moveItself) : CDialogEx(id), m_moveItself(moveItself) {}
    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        ::GetWindowRect(m_hWnd, &m_templatePlace);
        if (m_moveItself)
            SetWindowPos(nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Posting WM_APP lets the modal loop start; the handler then records where the dialog was
        // shown and ends it with 42.
        PostMessage(WM_APP);
        return TRUE;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_APP) {
            ::GetWindowRect(m_hWnd, &m_shownPlace);
            EndDialog(42);
            return true;
        }
        return CDialogEx::OnMessage(message, wParam, lParam, result);
    }
    RECT m_templatePlace = {};
    RECT m_shownPlace = {};

private:
    bool m_moveItself;
};

// Returns the centre of the work area, where a hidden, unmoved dialog is expected to be centred.
POINT WorkAreaCentre()
{
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

TEST(DialogModalTest, HiddenUnmovedDialogIsCentredOthersStayWhereTheyAre)
{
    PlacedDialog centred(IDD_HIDDEN_POPUP, false);
    EXPECT_EQ(42, centred.DoModal());
    const POINT centre = WorkAreaCentre();
    // The tolerance of 1 allows for rounding when an odd width or height is halved.
    EXPECT_NEAR(centre.x, (centred.m_shownPlace.left + centred.m_shownPlace.right) / 2, 1);
    EXPECT_NEAR(centre.y, (centred.m_shownPlace.top + centred.m_shownPlace.bottom) / 2, 1);

    // A dialog that moved itself in OnInitDialog is not centred, and a template that is already
    // visible keeps its template place.
    PlacedDialog moved(IDD_HIDDEN_POPUP, true);
    EXPECT_EQ(42, moved.DoModal());
    EXPECT_EQ(3, moved.m_shownPlace.left);
    EXPECT_EQ(4, moved.m_shownPlace.top);

    PlacedDialog visible(IDD_VISIBLE_POPUP, false);
    EXPECT_EQ(42, visible.DoModal());
    EXPECT_EQ(visible.m_templatePlace.left, visible.m_shownPlace.left);
    EXPECT_EQ(visible.m_templatePlace.top, visible.m_shownPlace.top);
}

// Records, in order, which handler saw each key; the edit and the dialog of the next test share
// it, and that test clears it first.
std::vector<std::string> g_seen;

class WatchingEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN)
            g_seen.push_back("edit sees key " + std::to_string(pMsg->wParam));
        return CEdit::PreTranslateMessage(pMsg);
    }
};

// Swallows Enter and Escape as the program's pages do, and ends on its timer.
class KeyDialog : public CDialogEx {
public:
    KeyDialog() : CDialogEx(IDD_HIDDEN_POPUP) {}
    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        // Both keys are posted to the edit, so pre-translation in the modal loop reaches the edit
        // first and then its parent dialog.
        m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, {5, 5, 100, 25}, this, 100);
        m_edit.SetFocus();
        ::PostMessageW(m_edit.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
        ::PostMessageW(m_edit.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
        // The timer ends the dialog with 5 once both keys have been handled.
        SetTimer(7, 200);
        // Returning FALSE keeps the focus just given to the edit.
        return FALSE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) {
            g_seen.push_back("dialog swallows key " + std::to_string(pMsg->wParam));
            // Returning TRUE stops the key here, so neither the dialog manager nor OnCancel sees
            // it.
            return TRUE;
        }
        return CDialogEx::PreTranslateMessage(pMsg);
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_TIMER && wParam == 7) {
            KillTimer(7);
            g_seen.push_back("timer");
            EndDialog(5);
            return true;
        }
        return CDialogEx::OnMessage(message, wParam, lParam, result);
    }
    void OnCancel() override
    {
        g_seen.push_back("cancelled");
        CDialogEx::OnCancel();
    }

private:
    WatchingEdit m_edit;
};

TEST(DialogModalTest, PreTranslateRunsUpTheParentChainBeforeTheDialogManager)
{
    g_seen.clear();
    KeyDialog dialog;
    EXPECT_EQ(5, dialog.DoModal());
    // 27 and 13 are VK_ESCAPE and VK_RETURN; each key reaches the edit and then the dialog, and
    // cancelled is absent because Escape was swallowed.
    const std::vector<std::string> expected = {"edit sees key 27", "dialog swallows key 27", "edit sees key 13",
                                               "dialog swallows key 13", "timer"};
    EXPECT_EQ(expected, g_seen);
}

TEST(DialogModalTest, EscapeReachesOnCancelWhenNobodySwallowsIt)
{
    struct Plain : CDialogEx {
        Plain() : CDialogEx(IDD_HIDDEN_POPUP) {}
        BOOL OnInitDialog() override
        {
            CDialogEx::OnInitDialog();
            // Nothing overrides PreTranslateMessage here, so Escape reaches the dialog manager,
            // which routes it to OnCancel and ends the dialog with IDCANCEL.
            PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
            return TRUE;
        }
    } dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST(FontTest, PointSizesAreTenthsOfAPointAtTheScreenResolution)
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, L"微软雅黑"));
    LOGFONTW logFont = {};
    font.GetLogFont(&logFont);
    // CreatePointFont takes tenths of a point, so 100 is 10 points; at 96 dpi the height is
    // -MulDiv(96, 100, 720) = -13, negative to ask for the character height.
    EXPECT_EQ(-::MulDiv(dpi, 100, 720), logFont.lfHeight);
    EXPECT_STREQ(L"微软雅黑", logFont.lfFaceName);
}

TEST(FileDialogTest, NamePartsOfTheChosenPath)
{
    // The default name supplies the path parts, and the filter uses | separators ending with ||.
    CFileDialog dialog(FALSE, L".wim", L"D:\\BAK\\WIN10_64.wim", OFN_HIDEREADONLY, L"镜像文件 (*.wim)|*.wim||");
    EXPECT_STREQ(L"D:\\BAK\\WIN10_64.wim", dialog.GetPathName());
    EXPECT_STREQ(L"WIN10_64.wim", dialog.GetFileName());
    EXPECT_STREQ(L"wim", dialog.GetFileExt());
    // The leading dot of the default extension is dropped before it reaches the system structure.
    EXPECT_STREQ(L"wim", dialog.m_ofn.lpstrDefExt);
    // The filter reaches the system as text, pattern, terminators.
    const wchar_t* filter = dialog.m_ofn.lpstrFilter;
    EXPECT_STREQ(L"镜像文件 (*.wim)", filter);
    // Each step skips one string and its terminator, and the final empty string ends the list.
    filter += std::wcslen(filter) + 1;
    EXPECT_STREQ(L"*.wim", filter);
    filter += std::wcslen(filter) + 1;
    EXPECT_EQ(L'\0', *filter);
}
}  // namespace
