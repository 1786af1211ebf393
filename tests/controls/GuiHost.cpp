/*
 * Runs a modal test dialog on a thread of its own so that a test can drive it from outside. The
 * constructor starts ThreadMain, which builds a HostDialog and calls DoModal. Meanwhile a helper
 * thread polls until the dialog's window is visible, stores its handle and sets m_ready, and the
 * constructor waits on that event. After that, Run carries work onto the dialog thread through a
 * private message. The dialog appends WM_COMMAND and WM_USER-range messages to a list that the
 * test reads under m_lock. The destructor posts a close message and joins the thread.
 */
#include "tests/controls/GuiHost.h"
#include <cstdlib>
#include <cwchar>
#include <string>
#include <commctrl.h>
#include "tests/controls/ControlsTestIds.h"
#include "tests/support/Waiting.h"

namespace {
// Both private messages sit at WM_APP and above, outside the WM_USER to WM_APP range that the
// dialog records, so they never show up as notifications.
const UINT kRunWork = WM_APP + 1;
const UINT kCloseHost = WM_APP + 2;
}

// The dialog reads its size, position and setup callback from the owner and writes notifications
// back into it; it lives on ThreadMain's stack.
class GuiHost::HostDialog : public CDialogEx {
public:
    explicit HostDialog(GuiHost& owner) : CDialogEx(IDD_TEST_HOST), m_owner(owner) {}

    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        // AdjustWindowRectEx grows the client rectangle by the frame of the current style, so the
        // client area comes out at exactly width by height.
        RECT frame = {0, 0, m_owner.m_width, m_owner.m_height};
        ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
        SetWindowPos(HWND_TOPMOST, m_owner.m_left, m_owner.m_top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOACTIVATE);
        // setup may be empty, as MessageBoxGuiTest passes nullptr; it runs on the dialog thread
        // once the window exists, so controls become its children.
        if (m_owner.m_setup)
            m_owner.m_setup(*this);
        return TRUE;
    }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // lParam is the address of Run's std::function; it stays valid only because Run uses
        // SendMessage, which blocks the caller until this returns.
        if (message == kRunWork) {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            result = 0;
            return true;
        }
        if (message == kCloseHost) {
            // Ending the dialog makes DoModal return in ThreadMain, which lets the destructor's
            // join finish.
            EndDialog(IDCANCEL);
            return true;
        }
        if (message == WM_COMMAND || (message >= WM_USER && message < WM_APP)) {
            LRESULT check = -1;
            // For a control's WM_COMMAND, lParam is the control's handle, and its check state is
            // read before default handling runs; commands with lParam 0 keep -1.
            if (message == WM_COMMAND && lParam)
                check = ::SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0);
            // The test thread copies the list through Notifications at the same time, so the
            // append is done under the lock.
            std::lock_guard<std::mutex> guard(m_owner.m_lock);
            m_owner.m_notifications.push_back({message, wParam, lParam, check});
        }
        // The host ends only when the test says so.
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
            return true;
        return CDialogEx::OnMessage(message, wParam, lParam, result);
    }

private:
    GuiHost& m_owner;
};

GuiHost::GuiHost(std::function<void(CDialogEx&)> setup, int width, int height, int left, int top)
    : m_setup(std::move(setup)), m_width(width), m_height(height), m_left(left), m_top(top)
{
    m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] { ThreadMain(); });
    // On a timeout the constructor still returns with m_hWnd null; the signaller gives up after
    // about ten seconds and sets the event anyway.
    if (::WaitForSingleObject(m_ready, 20000) != WAIT_OBJECT_0)
        waiting::NoteTimeout("the test host's dialog on screen", 20000);
}

GuiHost::~GuiHost()
{
    // Posting rather than sending keeps the destructor from blocking on the dialog thread; the
    // join then waits for DoModal to return.
    if (m_hWnd)
        ::PostMessageW(m_hWnd, kCloseHost, 0, 0);
    if (m_thread.joinable())
        m_thread.join();
    ::CloseHandle(m_ready);
}

void GuiHost::ThreadMain()
{
    m_threadId = ::GetCurrentThreadId();
    HostDialog dialog(*this);
    // The dialog is a stack object, so m_pDialog is valid only while DoModal runs and is cleared
    // before ThreadMain returns.
    m_pDialog = &dialog;
    // The dialog shows after OnInitDialog: the test may start once it is on screen.
    std::thread signaller([this] {
        // DoModal does not return until the dialog closes, so visibility is polled from here: at
        // most 2000 polls 5 ms apart.
        for (int i = 0; i < 2000; ++i) {
            HWND hWnd = m_pDialog ? m_pDialog->m_hWnd : nullptr;
            if (hWnd && ::IsWindowVisible(hWnd)) {
                m_hWnd = hWnd;
                break;
            }
            ::Sleep(5);
        }
        ::SetEvent(m_ready);
    });
    dialog.DoModal();
    // Joined before the pointers are cleared, because the signaller reads m_pDialog.
    signaller.join();
    m_hWnd = nullptr;
    m_pDialog = nullptr;
}

CDialogEx& GuiHost::Dialog()
{
    return *m_pDialog;
}

// SendMessage to another thread's window blocks until kRunWork is handled, so work has finished
// before Run returns.
void GuiHost::Run(const std::function<void()>& work)
{
    ::SendMessageW(m_hWnd, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
}

void GuiHost::Settle()
{
    // Sent messages are handled after what was posted before them only once the queue is
    // drained; a short series of round trips lets posted work run.
    for (int i = 0; i < 5; ++i) {
        // Each empty Run is a full round trip through the dialog thread, and the 10 ms pauses give
        // its loop time between them.
        Run([] {});
        ::Sleep(10);
    }
}

void GuiHost::Repaint()
{
    // With RDW_UPDATENOW the paint happens synchronously inside Run, so pixels are final when
    // Repaint returns.
    Settle();
    Run([this] {
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
}

// Returns a copy taken under the lock, so the caller can iterate it while the dialog keeps
// appending.
std::vector<HostNotification> GuiHost::Notifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notifications;
}

void GuiHost::ClearNotifications()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_notifications.clear();
}

namespace {
struct ThreadDialogSearch {
    HWND except;
    HWND found;
};

BOOL CALLBACK FindThreadDialog(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<ThreadDialogSearch*>(lParam);
    wchar_t className[32] = L"";
    ::GetClassNameW(hWnd, className, 32);
    // #32770 is the system dialog class; the first visible match other than except ends the
    // enumeration by returning FALSE.
    if (hWnd != search->except && ::IsWindowVisible(hWnd) && std::wcscmp(className, L"#32770") == 0) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND WaitForThreadDialog(DWORD threadId, HWND except, DWORD timeoutMs, const char* file, int line)
{
    HWND found = nullptr;
    waiting::WaitFor(
        [&] {
            ThreadDialogSearch search = {except, nullptr};
            ::EnumThreadWindows(threadId, FindThreadDialog, reinterpret_cast<LPARAM>(&search));
            // found is reassigned on every poll, so after a timeout it holds the null of the last
            // failed search.
            return (found = search.found) != nullptr;
        },
        timeoutMs, "a dialog of thread " + std::to_string(threadId), 10, file, line);
    return found;
}

COLORREF WindowPixel(HWND hWnd, int x, int y)
{
    HDC dc = ::GetDC(hWnd);
    const COLORREF color = ::GetPixel(dc, x, y);
    ::ReleaseDC(hWnd, dc);
    return color;
}

bool SameColor(COLORREF a, COLORREF b, int tolerance)
{
    // Channels are compared separately: with tolerance 24, RGB(200,215,235) matches
    // RGB(210,200,250), with gaps 10, 15 and 15, but not RGB(230,215,235), which is 30 off in red.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::wstring WindowText(HWND hWnd)
{
    wchar_t text[256] = L"";
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(hWnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
    return text;
}

namespace {
struct ToolTipSearch {
    HWND control;
    std::wstring text;
    bool found;
};

// A popup's owner is a top-level window, so a control's tooltip is known by its tool.
BOOL CALLBACK FindToolTip(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ToolTipSearch*>(lParam);
    wchar_t name[32] = L"";
    ::GetClassNameW(window, name, 32);
    // Only windows of the tooltip class are queried; _wcsicmp ignores case in the class name.
    if (_wcsicmp(name, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    wchar_t text[256] = L"";
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = search->control;
    info.uId = 1;
    info.lpszText = text;
    // The tool is looked up by the control's handle with id 1; a zero reply means this tooltip has
    // no such tool, and the search continues.
    if (!::SendMessageW(window, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)))
        return TRUE;
    ::SendMessageW(window, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    search->text = text;
    search->found = true;
    return FALSE;
}
}  // namespace

std::wstring ToolTipText(HWND control)
{
    ToolTipSearch search = {control, L"", false};
    ::EnumThreadWindows(::GetWindowThreadProcessId(control, nullptr), FindToolTip, reinterpret_cast<LPARAM>(&search));
    return search.found ? search.text : L"(no tooltip)";
}
