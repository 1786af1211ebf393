// The main of every test program: GoogleTest's, with a watchdog. ctest ends a program that
// outlives its time limit and then shows only what the program printed, which may not even name
// the test that hung. The watchdog ends the program a little before ctest would and says where
// it was: in which test and for how long, or that every test had ended and the program did not
// exit. The limit comes from ctest (VARNIX_TEST_TIMEOUT, seconds, set by tests/CMakeLists.txt).
// The programs a test starts (the program under test, the stand-in tools) end with the test
// program, however it ends: one left running would hold the program's single-instance lock and
// fail every later test that starts it.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the watchdog knows. Its thread may first run, or still sleep, while the program ends and
// GoogleTest deletes its listeners, so none of this lives in a listener: it is made once, before
// the thread starts, and never freed.
class WatchState {
public:
    explicit WatchState(DWORD limitSeconds) : m_limitSeconds(limitSeconds), m_startedAt(::GetTickCount())
    {
        ::InitializeCriticalSection(&m_lock);
        Enter("the start of the program");
    }

    // Waits until Watch runs on its thread.
    void WaitUntilWatching() const { ::WaitForSingleObject(m_watching, 30000); }

    void Enter(const std::string& where)
    {
        ::EnterCriticalSection(&m_lock);
        m_where = where;
        m_enteredAt = ::GetTickCount();
        ::LeaveCriticalSection(&m_lock);
    }

    // Ends the program at its own deadline, counted from the program's start: a few seconds
    // before ctest's, so that this is said. Never sooner, however late the thread first runs.
    void Watch()
    {
        ::SetEvent(m_watching);
        const DWORD margin = m_limitSeconds / 10 < 3 ? 3 : m_limitSeconds / 10;
        const DWORD deadline = (m_limitSeconds > margin ? m_limitSeconds - margin : m_limitSeconds) * 1000;
        for (DWORD elapsed; (elapsed = ::GetTickCount() - m_startedAt) < deadline;)
            ::Sleep(deadline - elapsed);
        ::EnterCriticalSection(&m_lock);
        const std::string where = m_where;
        const DWORD since = (::GetTickCount() - m_enteredAt) / 1000;
        ::LeaveCriticalSection(&m_lock);
        std::printf("\n[ TIMEOUT  ] ended after %lu s (its limit is %lu s) while in %s, for %lu s\n",
                    static_cast<unsigned long>((::GetTickCount() - m_startedAt) / 1000),
                    static_cast<unsigned long>(m_limitSeconds), where.c_str(), static_cast<unsigned long>(since));
        std::fflush(stdout);
        // Not ExitProcess: a program that hangs may hang again in its exit.
        ::TerminateProcess(::GetCurrentProcess(), 124);
    }

private:
    const DWORD m_limitSeconds;
    const DWORD m_startedAt;
    const HANDLE m_watching = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CRITICAL_SECTION m_lock;
    std::string m_where;
    DWORD m_enteredAt = 0;
};

// Tells the watch state where the program is; GoogleTest owns and deletes this, not the state.
class WatchListener : public ::testing::EmptyTestEventListener {
public:
    explicit WatchListener(WatchState& state) : m_state(state) {}

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        m_state.Enter(std::string("test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        m_state.Enter(std::string("the time after test ") + test.test_suite_name() + "." + test.name());
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override { m_state.Enter("the global set-up"); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override { m_state.Enter("the global tear-down"); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        m_state.Enter("the program's exit, after its last test had ended");
    }

private:
    WatchState& m_state;
};

unsigned long LimitSeconds()
{
    const char* text = std::getenv("VARNIX_TEST_TIMEOUT");
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

// Every process started from here on belongs to a job that ends with this process.
void EndChildrenWithThisProgram()
{
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);   // held until the process ends
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess()))
        std::printf("[ WARNING  ] the programs this test starts may outlive it (error %lu)\n", ::GetLastError());
}

DWORD WINAPI WatchProgram(void* state)
{
    static_cast<WatchState*>(state)->Watch();
    return 0;
}

// The watchdog's thread, running before the first test. One still starting while a short program
// already ends is torn down half made, which Wine does not always survive (seen as a crash after
// "[  PASSED  ]").
void StartWatching(WatchState& state)
{
    const HANDLE thread = ::CreateThread(nullptr, 0, WatchProgram, &state, 0, nullptr);
    if (!thread)
        return;
    ::CloseHandle(thread);
    state.WaitUntilWatching();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    EndChildrenWithThisProgram();
    if (const unsigned long limit = LimitSeconds()) {
        auto* state = new WatchState(static_cast<DWORD>(limit));   // never freed: see WatchState
        ::testing::UnitTest::GetInstance()->listeners().Append(new WatchListener(*state));
        StartWatching(*state);
    }
    return RUN_ALL_TESTS();
}
