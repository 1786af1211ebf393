#pragma once
// A disk tool's process for the tests of the tools at work: the process tests' probe, started
// with the words it is given ("sleep 60000", "exit 0"), ended by the test or by the destructor.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "tests/support/ProgramDriver.h"

class ProbeTool {
public:
    explicit ProbeTool(const std::wstring& words)
    {
        const std::wstring line = L"\"" + testsupport::TestProgramDir() + L"..\\app\\ProcessProbe.exe\" " + words;
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        EXPECT_TRUE(::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                     nullptr, &startup, &m_process))
            << "the probe did not start, error " << ::GetLastError();
        if (m_process.hThread)
            ::CloseHandle(m_process.hThread);
    }
    ~ProbeTool()
    {
        End();
        if (m_process.hProcess)
            ::CloseHandle(m_process.hProcess);
    }
    ProbeTool(const ProbeTool&) = delete;
    ProbeTool& operator=(const ProbeTool&) = delete;

    HANDLE Handle() const { return m_process.hProcess; }
    DWORD Id() const { return m_process.dwProcessId; }
    ULONGLONG CreationTime() const
    {
        FILETIME created = {}, exited, kernel, user;
        ::GetProcessTimes(m_process.hProcess, &created, &exited, &kernel, &user);
        return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    bool Running() const { return m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }
    // A handle of its own, for a list that closes what it is given.
    HANDLE Duplicate() const
    {
        HANDLE copy = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), m_process.hProcess, ::GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
        return copy;
    }
    // The line a run of the program writes down for it.
    std::string RecordLine() const { return std::to_string(Id()) + " " + std::to_string(CreationTime()) + "\r\n"; }

    // Ends it now, as a tool that finishes its work.
    void End()
    {
        if (!Running())
            return;
        ::TerminateProcess(m_process.hProcess, 0);
        ::WaitForSingleObject(m_process.hProcess, 10000);
    }
    bool WaitForEnd(DWORD milliseconds) const
    {
        return ::WaitForSingleObject(m_process.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

private:
    PROCESS_INFORMATION m_process = {};
};
