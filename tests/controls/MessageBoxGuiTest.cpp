// The message box as the program shows it: on a worker thread, owned by the main window,
// answering by its buttons, the keyboard and its countdown.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "classlib/CWinApp.h"
#include "controls/MyMessageBox.h"
#include "tests/controls/GuiHost.h"

namespace {
// One box on a thread of its own, as a page's worker thread asks.
class BoxOnWorker {
public:
    // The worker builds a box owned by the application's main window and runs it modally; the
    // constructor waits until the thread id is published and the box's window is found, up to ten
    // seconds.
    BoxOnWorker(const CString& text, UINT type, BOOL autoClose = FALSE, int seconds = 0)
    {
        m_thread = std::thread([=] {
            CWinApp* app = AfxGetApp();
            CMyMessageBox box(text, type, autoClose, seconds, app->m_pMainWnd);
            // m_box points at the worker's stack object only while DoModal runs; Layout reads it
            // from the test thread through the atomic.
            m_box = &box;
            m_threadId = ::GetCurrentThreadId();
            m_start = ::GetTickCount();
            m_result = static_cast<int>(box.DoModal());
            m_elapsed = ::GetTickCount() - m_start;
            m_box = nullptr;
        });
        // Spins until the worker has stored its id, which WaitForThreadDialog needs to search that
        // thread's windows.
        while (!m_threadId)
            ::Sleep(1);
        m_hWnd = WaitForThreadDialog(m_threadId, nullptr, 10000);
    }
    ~BoxOnWorker()
    {
        // When the test never answered, a posted IDCANCEL command closes the box so that the join
        // can finish.
        if (m_thread.joinable()) {
            if (m_hWnd && ::IsWindow(m_hWnd))
                ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
            m_thread.join();
        }
    }

    HWND Hwnd() const { return m_hWnd; }
    HWND Button(int id) const { return ::GetDlgItem(m_hWnd, id); }
    const MessageBoxLayout& Layout() const { return m_box.load()->GetLayout(); }
    // Joins the worker, so it can be called once per box; the destructor then finds the thread not
    // joinable and skips its own cleanup.
    int Result()
    {
        m_thread.join();
        return m_result;
    }
    // Meaningful only after Result, since the worker writes m_elapsed when DoModal returns.
    DWORD ElapsedMs() const { return m_elapsed; }
    bool StillOpen() const { return ::IsWindow(m_hWnd) && ::IsWindowVisible(m_hWnd); }

private:
    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    std::atomic<CMyMessageBox*> m_box{nullptr};
    HWND m_hWnd = nullptr;
    DWORD m_start = 0;
    DWORD m_elapsed = 0;
    int m_result = -1;
};

class MessageBoxGuiTest : public ::testing::Test {
protected:
    // The host, built with no setup, stands in as the main window, so each box takes it as owner;
    // the destructor clears the pointer before the host member is destroyed.
    MessageBoxGuiTest() : host(nullptr, 600, 400, 100, 100) { AfxGetApp()->m_pMainWnd = &host.Dialog(); }
    ~MessageBoxGuiTest() override { AfxGetApp()->m_pMainWnd = nullptr; }

    GuiHost host;
};

TEST_F(MessageBoxGuiTest, ButtonsGiveTheirAnswers)
{
    struct Case {
        UINT type;
        int button;
        const wchar_t* caption;
        int answer;
    } const cases[] = {
        {0x24, CMyMessageBox::kFirstButtonId, L"是", IDYES},
        {0x34, CMyMessageBox::kSecondButtonId, L"否", IDNO},
        {0x40, CMyMessageBox::kFirstButtonId, L"确定", IDOK},
        {0x10, CMyMessageBox::kFirstButtonId, L"确定", IDOK},
    };
    for (const Case& c : cases) {
        BoxOnWorker box(L"一个问题", c.type);
        ASSERT_NE(nullptr, box.Hwnd()) << std::hex << c.type;
        EXPECT_EQ(c.caption, WindowText(box.Button(c.button)));
        // Only types with MB_YESNO bits set get a second button.
        EXPECT_EQ((c.type & MB_YESNO) != 0, box.Button(CMyMessageBox::kSecondButtonId) != nullptr);
        // While a box is modal its owner stays disabled; it is enabled again once the box closes.
        EXPECT_FALSE(::IsWindowEnabled(host.Hwnd())) << "the owner waits";
        EXPECT_EQ(host.Hwnd(), ::GetWindow(box.Hwnd(), GW_OWNER));
        ::SendMessageW(box.Button(c.button), BM_CLICK, 0, 0);
        EXPECT_EQ(c.answer, box.Result()) << std::hex << c.type;
        EXPECT_TRUE(::IsWindowEnabled(host.Hwnd()));
    }
}

TEST_F(MessageBoxGuiTest, EscapeAnswersNoAndEnterAnswersWithTheFirstButton)
{
    struct Case {
        UINT type;
        WPARAM key;
        int answer;
    } const cases[] = {
        {0x40, VK_ESCAPE, IDNO},   // no caller takes this for yes
        {0x24, VK_ESCAPE, IDNO},
        {0x24, VK_RETURN, IDYES},
        {0x40, VK_RETURN, IDOK},
    };
    for (const Case& c : cases) {
        BoxOnWorker box(L"按键", c.type);
        ASSERT_NE(nullptr, box.Hwnd());
        // Keys are posted to the first button so that they pass through the worker's modal loop,
        // as real keystrokes would.
        HWND focus = box.Button(CMyMessageBox::kFirstButtonId);
        ::PostMessageW(focus, WM_KEYDOWN, c.key, 1);
        ::PostMessageW(focus, WM_KEYUP, c.key, 0xC0000001);
        EXPECT_EQ(c.answer, box.Result()) << std::hex << c.type << " key " << c.key;
    }
}

TEST_F(MessageBoxGuiTest, CountdownShowsTheSecondsLeftAndAnswersWithTheFirstButton)
{
    BoxOnWorker notice(L"三秒后关闭", 0x40, TRUE, 2);
    ASSERT_NE(nullptr, notice.Hwnd());
    EXPECT_EQ(L"确定", WindowText(notice.Button(CMyMessageBox::kFirstButtonId)));
    ::Sleep(1400);
    // About 1.4 seconds into a 2 second countdown, 1 second is left.
    EXPECT_EQ(L"确定(1)", WindowText(notice.Button(CMyMessageBox::kFirstButtonId)));
    EXPECT_EQ(IDOK, notice.Result());
    // At least 1.8 seconds allows for tick granularity; the upper bound of 6 seconds catches a
    // countdown that ran too long.
    EXPECT_GE(notice.ElapsedMs(), 1800u);
    EXPECT_LT(notice.ElapsedMs(), 6000u);

    BoxOnWorker question(L"要继续吗?", 0x24, TRUE, 3);
    ASSERT_NE(nullptr, question.Hwnd());
    ::Sleep(1400);
    // With 3 seconds and about 1.4 elapsed, 2 remain.
    EXPECT_EQ(L"是(2)", WindowText(question.Button(CMyMessageBox::kFirstButtonId)));
    EXPECT_EQ(IDYES, question.Result());
}

TEST_F(MessageBoxGuiTest, CountdownFromZeroOrBelowStillEnds)
{
    // Zero and negative counts must still close the box by itself, with the first button's answer,
    // within 4 seconds.
    for (int seconds : {0, -5}) {
        BoxOnWorker box(L"立即关闭", 0x24, TRUE, seconds);
        ASSERT_NE(nullptr, box.Hwnd());
        EXPECT_EQ(IDYES, box.Result()) << seconds;
        EXPECT_LT(box.ElapsedMs(), 4000u) << seconds;
    }
}

TEST_F(MessageBoxGuiTest, SizeFollowsTheTextAndTheBoxIsCentredOverItsOwner)
{
    BoxOnWorker small(L"", 0x40);
    ASSERT_NE(nullptr, small.Hwnd());
    RECT box, owner;
    ::GetWindowRect(small.Hwnd(), &box);
    ::GetWindowRect(host.Hwnd(), &owner);
    EXPECT_EQ(350, box.right - box.left) << "an empty text keeps the minimum width";
    // For an empty text the height is the sum of fixed layout parts: 40+20+45+25+35+20 = 185.
    EXPECT_EQ(40 + 20 + 45 + 25 + 35 + 20, box.bottom - box.top);
    // Centres are compared within 1 pixel, because halving odd sizes rounds.
    EXPECT_NEAR((owner.left + owner.right) / 2, (box.left + box.right) / 2, 1);
    EXPECT_NEAR((owner.top + owner.bottom) / 2, (box.top + box.bottom) / 2, 1);
    ::SendMessageW(small.Button(CMyMessageBox::kFirstButtonId), BM_CLICK, 0, 0);
    small.Result();

    BoxOnWorker tall(L"第一行\r\n第二行\r\n第三行\r\n第四行\r\n第五行", 0x40);
    ::GetWindowRect(tall.Hwnd(), &box);
    EXPECT_EQ(tall.Layout().boxHeight, box.bottom - box.top);
    EXPECT_GT(tall.Layout().textHeight, 45) << "five lines are taller than the icon";
    ::SendMessageW(tall.Button(CMyMessageBox::kFirstButtonId), BM_CLICK, 0, 0);
    tall.Result();

    BoxOnWorker wide(CString(L'宽', 60), 0x40);
    ::GetWindowRect(wide.Hwnd(), &box);
    EXPECT_GT(box.right - box.left, 350);
    // The width follows the text: 106 pixels more than its measured width, which for 60 wide
    // characters exceeds the 350 minimum.
    EXPECT_EQ(wide.Layout().textWidth + 106, box.right - box.left);
    RECT button;
    ::GetWindowRect(wide.Button(CMyMessageBox::kFirstButtonId), &button);
    EXPECT_EQ(100, button.right - button.left);
    EXPECT_EQ(35, button.bottom - button.top);
    ::SendMessageW(wide.Button(CMyMessageBox::kFirstButtonId), BM_CLICK, 0, 0);
    wide.Result();
}
}  // namespace
