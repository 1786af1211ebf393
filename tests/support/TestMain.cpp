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
#include <mutex>
#include <string>

namespace {

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(DWORD limitSeconds) : m_limitSeconds(limitSeconds) {}

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        Enter(std::string("test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        Enter(std::string("the time after test ") + test.test_suite_name() + "." + test.name());
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override { Enter("the global set-up"); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override { Enter("the global tear-down"); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        Enter("the program's exit, after its last test had ended");
    }

    // Ends the program at its own deadline: a few seconds before ctest's, so that this is said.
    void Watch()
    {
        const DWORD margin = m_limitSeconds / 10 < 3 ? 3 : m_limitSeconds / 10;
        const DWORD deadline = m_limitSeconds > margin ? m_limitSeconds - margin : m_limitSeconds;
        ::Sleep(deadline * 1000);
        std::string where;
        DWORD since = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            where = m_where;
            since = (::GetTickCount() - m_enteredAt) / 1000;
        }
        std::printf("\n[ TIMEOUT  ] ended after %lu s (its limit is %lu s) while in %s, for %lu s\n",
                    static_cast<unsigned long>(deadline), static_cast<unsigned long>(m_limitSeconds), where.c_str(),
                    static_cast<unsigned long>(since));
        std::fflush(stdout);
        // Not ExitProcess: a program that hangs may hang again in its exit.
        ::TerminateProcess(::GetCurrentProcess(), 124);
    }

private:
    void Enter(const std::string& where)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_where = where;
        m_enteredAt = ::GetTickCount();
    }

    const DWORD m_limitSeconds;
    std::mutex m_lock;
    std::string m_where = "the start of the program";
    DWORD m_enteredAt = ::GetTickCount();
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

DWORD WINAPI WatchProgram(void* watchdog)
{
    static_cast<Watchdog*>(watchdog)->Watch();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    EndChildrenWithThisProgram();
    if (const unsigned long limit = LimitSeconds()) {
        auto* watchdog = new Watchdog(static_cast<DWORD>(limit));   // the listener list owns it
        ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
        const HANDLE thread = ::CreateThread(nullptr, 0, WatchProgram, watchdog, 0, nullptr);
        if (thread)
            ::CloseHandle(thread);
    }
    return RUN_ALL_TESTS();
}
