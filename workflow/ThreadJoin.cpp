#include "workflow/ThreadJoin.h"

void JoinWorkerThread(HANDLE& thread)
{
    if (!thread)
        return;
    for (;;) {
        const DWORD woken = ::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);   // runs the sent messages
    }
    ::CloseHandle(thread);
    thread = nullptr;
}
