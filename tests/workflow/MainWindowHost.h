#pragma once
// The program's main window, run modally on a thread of its own as InitInstance runs it, so
// that the test thread can drive it from outside (messages, real clicks) while the window's
// own loop, pages and system-check thread run as in the program.
#include <windows.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "workflow/VarnixDlg.h"

// A private message as the main window received it, with what the system check page showed at
// that moment.
struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring checkStatus;
    std::wstring checkResult;
    bool checkResultShown;
};

// What the screen shows of a window's client area.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class MainWindowHost {
public:
    MainWindowHost();
    ~MainWindowHost();   // closes the window (WM_CLOSE) unless it has ended
    MainWindowHost(const MainWindowHost&) = delete;
    MainWindowHost& operator=(const MainWindowHost&) = delete;

    HWND Hwnd() const { return m_hWnd; }
    CVarnixDlg& Window() { return *m_pDialog; }
    // Runs work on the window's thread and waits for it.
    void Run(const std::function<void()>& work);
    // Lets the window's thread handle what was posted to it so far.
    void Settle();
    // Waits until the running system check has ended (its re-check button shows again).
    // A wait that times out tells the test's next failure what the screen showed (tests/support/Waiting.h).
    bool WaitForCheck(DWORD timeoutMs = 60000, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    // Waits until the modal loop has ended; the result DoModal gave.
    bool WaitForEnd(DWORD timeoutMs, INT_PTR* result = nullptr, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());
    bool Ended() const { return m_bEnded; }
    // Saves the window's client area as a PNG beside the test program.
    bool SaveScreenshot(const std::wstring& fileName);
    // The window's client area as the screen shows it after a full redraw; saved as a PNG
    // beside the test program when a file name is given.
    ScreenPicture Capture(const std::wstring& fileName = L"");
    // The text colour a static control (a coloured text or a link) paints with, asked of it.
    COLORREF TextColour(HWND control);
    // The private messages (WM_USER+2 to WM_USER+22) received since the last call, in order.
    std::vector<ReceivedMessage> TakeMessages();

private:
    class TestWindow;
    void ThreadMain();

    TestWindow* m_pWindow = nullptr;
    CVarnixDlg* m_pDialog = nullptr;
    HWND m_hWnd = nullptr;
    HANDLE m_ready = nullptr;
    HANDLE m_done = nullptr;
    volatile bool m_bEnded = false;
    INT_PTR m_result = 0;
    std::thread m_thread;
    std::mutex m_messagesLock;
    std::vector<ReceivedMessage> m_messages;
};

// The text of a child control, asked of the control.
std::wstring ControlText(HWND parent, int id);
// The visible page of the main window (a child dialog), or null.
HWND VisiblePage(HWND mainWindow);
// The folder of the running test program, with a trailing backslash.
std::wstring TestFolder();
