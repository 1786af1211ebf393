#pragma once
// CEvent: a Win32 event object (auto-reset and not signalled unless asked otherwise).
#include <windows.h>

class CEvent {
public:
    // If the event cannot be created m_hObject stays NULL and Lock answers FALSE (MFC throws).
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCWSTR name = nullptr,
                    LPSECURITY_ATTRIBUTES security = nullptr);
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    BOOL PulseEvent() { return ::PulseEvent(m_hObject); }
    BOOL Unlock() { return TRUE; }
    // TRUE when the event was signalled within the time-out (milliseconds).
    virtual BOOL Lock(DWORD timeout = INFINITE);

    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject;
};
