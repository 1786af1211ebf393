/*
 * Waits for a worker thread while still answering messages sent to the waiting thread, so a worker
 * blocked in SendMessage can finish.
 */
#include "workflow/ThreadJoin.h"

void JoinWorkerThread(HANDLE& thread)
{
    JoinWorkerThread(thread, INFINITE);
}

bool JoinWorkerThread(HANDLE& thread, DWORD milliseconds)
{
    if (!thread)
        return true;
    const DWORD start = ::GetTickCount();
    bool ended = false;
    for (;;) {
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
            const DWORD waited = ::GetTickCount() - start;
            left = waited < milliseconds ? milliseconds - waited : 0;
        }
        const DWORD woken = ::MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
        // A timeout or a failed wait leaves ended false.
        if (woken != WAIT_OBJECT_0 + 1) {
            ended = woken == WAIT_OBJECT_0;
            break;
        }
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);   // runs the sent messages
    }
    ::CloseHandle(thread);
    thread = nullptr;
    return ended;
}
