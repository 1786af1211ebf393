/*
 * Checks CEvent's signalling rules against the Windows kernel: auto-reset by default, manual-reset
 * on request, shared state through a name, and waking a thread that waits. WaitForImage runs on a
 * second thread and shares a Handoff with the test.
 */
#include "classlib/CEvent.h"

#include <gtest/gtest.h>

#include <process.h>

namespace {

TEST(CEventTest, AutoResetByDefault)
{
    CEvent ready;
    ASSERT_NE(nullptr, ready.m_hObject);
    // A default event starts unsignalled, so a zero-timeout Lock fails at once.
    EXPECT_FALSE(ready.Lock(0));
    EXPECT_TRUE(ready.SetEvent());
    EXPECT_TRUE(ready.Lock(0));
    EXPECT_FALSE(ready.Lock(0));   // one waiter took the signal
    EXPECT_TRUE(ready.Unlock());
}

TEST(CEventTest, ManualResetStaysSignalled)
{
    CEvent done(TRUE, TRUE);
    EXPECT_TRUE(done.Lock(0));
    EXPECT_TRUE(done.Lock(0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 0));
    EXPECT_TRUE(done.ResetEvent());
    EXPECT_FALSE(done.Lock(10));
    EXPECT_TRUE(done.PulseEvent());   // no waiter: nothing stays signalled
    EXPECT_FALSE(done.Lock(0));
}

TEST(CEventTest, NamedEventsShareTheirState)
{
    wchar_t name[64];
    // The process id keeps the name distinct between test processes running at the same time.
    swprintf(name, 64, L"classlib-test-event-%lu", GetCurrentProcessId());
    CEvent first(FALSE, TRUE, name);
    CEvent second(FALSE, TRUE, name);
    first.SetEvent();
    EXPECT_TRUE(second.Lock(0));
}

struct Handoff {
    CEvent imageReady;
    CEvent workerDone{FALSE, TRUE};
    bool sawImage = false;
};

unsigned __stdcall WaitForImage(void* argument)
{
    Handoff* handoff = static_cast<Handoff*>(argument);
    handoff->sawImage = handoff->imageReady.Lock(5000) != FALSE;
    handoff->workerDone.SetEvent();
    return 0;
}

TEST(CEventTest, WakesAWaitingThread)
{
    Handoff handoff;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForImage, &handoff, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    // workerDone is manual-reset and not yet set, so timing out after 50 ms shows the worker is
    // still blocked in Lock.
    EXPECT_FALSE(handoff.workerDone.Lock(50));   // still waiting
    handoff.imageReady.SetEvent();
    EXPECT_TRUE(handoff.workerDone.Lock(5000));
    EXPECT_TRUE(handoff.sawImage);
    // The thread is joined before handoff goes out of scope, because handoff lives on this stack
    // frame.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

}  // namespace
