#pragma once
// Every text a status control is given, in order: a subclass on the control's thread sees each
// one, however briefly it stands. Make and destroy it on the control's thread.
#include <windows.h>
#include <commctrl.h>
#include <mutex>
#include <string>
#include <vector>

class StatusRecorder {
public:
    explicit StatusRecorder(HWND status) : m_status(status) { ::SetWindowSubclass(status, Proc, 1, reinterpret_cast<DWORD_PTR>(this)); }
    ~StatusRecorder() { ::RemoveWindowSubclass(m_status, Proc, 1); }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    std::vector<std::wstring> Texts() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_texts;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        if (message == WM_SETTEXT && lParam && *reinterpret_cast<LPCWSTR>(lParam)) {
            auto* recorder = reinterpret_cast<StatusRecorder*>(self);
            std::lock_guard<std::mutex> guard(recorder->m_lock);
            recorder->m_texts.push_back(reinterpret_cast<LPCWSTR>(lParam));
        }
        return ::DefSubclassProc(window, message, wParam, lParam);
    }

    HWND m_status;
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_texts;
};
