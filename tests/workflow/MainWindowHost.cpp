/*
 * Runs the program's main window on a thread of its own so the test thread can drive it and see
 * what it shows. The constructor starts ThreadMain, which calls DoModal on a TestWindow, and waits
 * until a helper thread finds the window visible. Run hands work to the window's thread through a
 * sent message, and the other helpers build on it. TestWindow snapshots the check page with each
 * private message, under a lock that TakeMessages shares. The destructor closes a still-running
 * window and joins the thread.
 */
#include "tests/workflow/MainWindowHost.h"
#include <vector>
#include "app/VarnixApp.h"
#include "classlib/GdiPlus.h"
#include "tests/support/PngFile.h"
#include "tests/support/Waiting.h"
#include "workflow/OsinfoDlg.h"

namespace {
// The lParam of this message is the address of a std::function on the sender's stack; it stays
// valid only because SendMessageW blocks until the window has run it.
const UINT kRunWork = WM_APP + 40;

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = L"";
    ::GetWindowTextW(window, text, 512);
    return text;
}
}  // namespace

class MainWindowHost::TestWindow : public CVarnixDlg {
public:
    explicit TestWindow(MainWindowHost& host) : m_host(host) {}

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == kRunWork) {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            result = 0;
            return true;
        }
        // Recorded before the base handler acts, so each snapshot shows the page as it was when
        // the message arrived.
        if (message >= WM_USER + 2 && message <= WM_USER + 22)
            Record(message, wParam, lParam);
        return CVarnixDlg::OnMessage(message, wParam, lParam, result);
    }

private:
    void Record(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Needs the system check page to exist; runs on the window's thread, so its controls can
        // be read directly.
        const COsinfoDlg& page = *m_pOsinfoDlg;
        ReceivedMessage received = {message, wParam, lParam, WindowText(page.m_txtStatus.m_hWnd),
                                    WindowText(page.m_txtResult.m_hWnd),
                                    (page.m_txtResult.GetStyle() & WS_VISIBLE) != 0};
        // TakeMessages runs on the test thread, so both sides take this lock.
        std::lock_guard<std::mutex> guard(m_host.m_messagesLock);
        m_host.m_messages.push_back(received);
    }

    MainWindowHost& m_host;
};

MainWindowHost::MainWindowHost()
{
    // Manual-reset events stay signalled, so every later wait on them returns at once.
    m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] { ThreadMain(); });
    if (::WaitForSingleObject(m_ready, 30000) != WAIT_OBJECT_0)
        waiting::NoteTimeout("the main window on screen", 30000);
}

MainWindowHost::~MainWindowHost()
{
    // WM_CLOSE ends the modal loop, which lets the join below return.
    if (!m_bEnded && m_hWnd)
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    if (m_thread.joinable())
        m_thread.join();
    ::CloseHandle(m_ready);
    ::CloseHandle(m_done);
}

void MainWindowHost::ThreadMain()
{
    TestWindow window(*this);
    m_pWindow = &window;
    m_pDialog = &window;
    theApp.m_pMainWnd = &window;
    // Polls every 5 ms, up to 6000 times (about 30 s), for the window to become visible. It sets
    // m_ready whether or not it finds it, including when DoModal has already ended.
    std::thread signaller([this] {
        for (int i = 0; i < 6000 && !m_bEnded; ++i) {
            HWND hWnd = m_pWindow ? m_pWindow->m_hWnd : nullptr;
            if (hWnd && ::IsWindowVisible(hWnd)) {
                m_hWnd = hWnd;
                break;
            }
            ::Sleep(5);
        }
        ::SetEvent(m_ready);
    });
    m_result = window.DoModal();
    m_bEnded = true;
    // The helper reads m_pWindow, which points at this frame's window, so it must finish before
    // the frame goes.
    signaller.join();
    theApp.m_pMainWnd = nullptr;
    ::SetEvent(m_done);
    // The window object (and its pages, which wait for their threads) goes with this frame.
}

void MainWindowHost::Run(const std::function<void()>& work)
{
    // Once the loop has ended, the work is skipped without any notice.
    if (!m_bEnded)
        ::SendMessageW(m_hWnd, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
}

void MainWindowHost::Settle()
{
    // Each empty round trip returns only when the window's thread is back in its loop. The sleeps
    // between them give it time to handle what was posted.
    for (int i = 0; i < 5; ++i) {
        Run([] {});
        ::Sleep(10);
    }
}

bool MainWindowHost::WaitForCheck(DWORD timeoutMs, const char* file, int line)
{
    const bool ended = waiting::WaitFor(
        [&] {
            bool done = false;
            Run([&] {
                COsinfoDlg& page = *m_pWindow->m_pOsinfoDlg;
                // Done needs both the re-check button shown and the check thread's handle
                // signalled. The zero timeout only tests the handle and never blocks.
                done = page.m_btnRecheck.IsWindowVisible() &&
                       ::WaitForSingleObject(page.GetCheckThread(), 0) == WAIT_OBJECT_0;
            });
            return done;
        },
        timeoutMs, "the end of the system check (its thread ended, the re-check button shown)", 50, file, line);
    // Lets messages posted at the very end of the check be handled before the caller looks.
    if (ended)
        Settle();
    return ended;
}

bool MainWindowHost::WaitForEnd(DWORD timeoutMs, INT_PTR* result, const char* file, int line)
{
    if (::WaitForSingleObject(m_done, timeoutMs) != WAIT_OBJECT_0) {
        waiting::NoteTimeout("the main window's modal loop to end", timeoutMs, file, line);
        return false;
    }
    if (result)
        *result = m_result;
    return true;
}

bool MainWindowHost::SaveScreenshot(const std::wstring& fileName)
{
    return !Capture(fileName).pixels.empty();
}

ScreenPicture MainWindowHost::Capture(const std::wstring& fileName)
{
    Settle();
    Run([this] { ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); });
    Settle();
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HDC window = ::GetDC(m_hWnd);
    HDC memory = ::CreateCompatibleDC(window);
    HBITMAP bitmap = ::CreateCompatibleBitmap(window, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    ScreenPicture picture;
    picture.width = client.right;
    picture.height = client.bottom;
    BITMAPINFO format = {};
    // The negative height gives a top-down DIB, so row 0 is the top and At(x, y) reads pixels[y *
    // width + x].
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB};
    std::vector<RGBQUAD> bits(static_cast<size_t>(client.right) * client.bottom);
    ::SelectObject(memory, old);
    // Pixels are kept only when every row was copied; an empty picture makes SaveScreenshot report
    // failure.
    if (::GetDIBits(memory, bitmap, 0, client.bottom, bits.data(), &format, DIB_RGB_COLORS) == client.bottom) {
        for (const RGBQUAD& pixel : bits)
            picture.pixels.push_back(RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue));
    }
    if (!fileName.empty() && !testpng::SaveBitmapPng(bitmap, TestFolder() + fileName))
        picture.pixels.clear();
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(m_hWnd, window);
    return picture;
}

COLORREF MainWindowHost::TextColour(HWND control)
{
    COLORREF colour = CLR_INVALID;
    Run([&] {
        HWND parent = ::GetParent(control);
        HDC dc = ::GetDC(parent);
        ::SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        colour = ::GetTextColor(dc);
        ::ReleaseDC(parent, dc);
    });
    return colour;
}

std::vector<ReceivedMessage> MainWindowHost::TakeMessages()
{
    std::lock_guard<std::mutex> guard(m_messagesLock);
    std::vector<ReceivedMessage> taken;
    // The swap empties the list under the lock, so each message is handed out once.
    taken.swap(m_messages);
    return taken;
}

std::wstring ControlText(HWND parent, int id)
{
    wchar_t text[512] = L"";
    ::GetWindowTextW(::GetDlgItem(parent, id), text, 512);
    return text;
}

HWND VisiblePage(HWND mainWindow)
{
    for (HWND child = ::GetWindow(mainWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = L"";
        ::GetClassNameW(child, className, 32);
        // "#32770" is the system dialog class; the first visible one in z-order wins.
        if (std::wcscmp(className, L"#32770") == 0 && ::IsWindowVisible(child))
            return child;
    }
    return nullptr;
}

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // For "C:\t\x.exe" this keeps "C:\t\". With no backslash, rfind gives npos, npos + 1 wraps to
    // 0, and the result is empty.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}
