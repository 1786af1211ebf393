#pragma once
// A dialog that holds controls under test, run modally on a thread of its own, so that the
// test thread can drive it from outside as a user would (messages, real mouse input) while
// our modal loop (PreTranslateMessage, the dialog manager) runs as in the program.
#include <windows.h>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "classlib/CDialogEx.h"

struct HostNotification {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT checkAtNotify;   // BM_GETCHECK of the button that sent a WM_COMMAND, else -1
};

class GuiHost {
public:
    // setup runs on the dialog's thread inside OnInitDialog and creates the controls. The host
    // sits topmost at (left, top) with the given client size.
    explicit GuiHost(std::function<void(CDialogEx& host)> setup, int width = 400, int height = 300, int left = 40,
                     int top = 40);
    ~GuiHost();
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;

    HWND Hwnd() const { return m_hWnd; }
    DWORD ThreadId() const { return m_threadId; }
    CDialogEx& Dialog();
    // Runs work on the dialog's thread and waits for it.
    void Run(const std::function<void()>& work);
    // Lets the dialog's thread handle what was posted to it so far.
    void Settle();
    // Settles, then paints the whole dialog now, so that its pixels can be read.
    void Repaint();
    // WM_COMMAND and private messages (WM_USER and above) that reached the host, in order.
    std::vector<HostNotification> Notifications() const;
    void ClearNotifications();

private:
    class HostDialog;
    void ThreadMain();

    std::function<void(CDialogEx&)> m_setup;
    int m_width, m_height, m_left, m_top;
    HostDialog* m_pDialog = nullptr;
    HWND m_hWnd = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_ready = nullptr;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::vector<HostNotification> m_notifications;
};

// The first visible dialog window of a thread other than 'except', waiting up to timeoutMs (a
// wait that times out tells the test's next failure what the screen showed).
HWND WaitForThreadDialog(DWORD threadId, HWND except, DWORD timeoutMs, const char* file = __builtin_FILE(),
                         int line = __builtin_LINE());
// A pixel of a window as it is drawn now (read from the window's own surface).
COLORREF WindowPixel(HWND hWnd, int x, int y);
bool SameColor(COLORREF a, COLORREF b, int tolerance = 24);
// The window's text, asked of the window itself.
std::wstring WindowText(HWND hWnd);
// The text of tool 1 of the tooltip window that a control owns, or "(no tooltip)" when the
// control has made none.
std::wstring ToolTipText(HWND control);
