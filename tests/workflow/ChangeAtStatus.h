#pragma once
// Runs a change once, on the window's own thread, when a status line is given a text: the thread
// that sets it waits meanwhile, so the change falls between two of its steps. Make and destroy it
// on the window's thread.
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <string>

class ChangeAtStatus {
public:
    ChangeAtStatus(HWND status, std::wstring text, std::function<void()> change)
        : m_status(status), m_text(std::move(text)), m_change(std::move(change))
    {
        ::SetWindowSubclass(m_status, Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
    ~ChangeAtStatus() { ::RemoveWindowSubclass(m_status, Proc, kSubclassId); }
    ChangeAtStatus(const ChangeAtStatus&) = delete;
    ChangeAtStatus& operator=(const ChangeAtStatus&) = delete;

private:
    enum { kSubclassId = 36 };
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        auto* status = reinterpret_cast<ChangeAtStatus*>(self);
        if (message == WM_SETTEXT && lParam && status->m_change && status->m_text == reinterpret_cast<LPCWSTR>(lParam)) {
            // Taken first: a change that answers sent messages may see the same text again.
            const std::function<void()> change = std::move(status->m_change);
            status->m_change = nullptr;
            change();
        }
        return ::DefSubclassProc(window, message, wParam, lParam);
    }

    HWND m_status;
    std::wstring m_text;
    std::function<void()> m_change;
};

// For a change that waits for another thread: the window's thread answers what other threads send
// to it meanwhile (status texts, face changes) but takes nothing posted to it. True once done
// holds; false when it still does not after mostMs.
inline bool AnswerSentMessagesUntil(const std::function<bool()>& done, DWORD mostMs)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start >= mostMs)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);   // runs the sent messages
    }
    return true;
}
