#pragma once
// While one lives, programs started from this one write their console output into a file: the
// stand-ins print what the real tools print ("The operation completed successfully."), which the
// program reads or drops, and on a person's terminal it reads like errors. This program's own
// printf output keeps going where it went (the runtime holds its own handles).
#include <windows.h>
#include <string>

class ConsoleAside {
public:
    explicit ConsoleAside(const std::wstring& path)
        : m_output(::GetStdHandle(STD_OUTPUT_HANDLE)), m_error(::GetStdHandle(STD_ERROR_HANDLE))
    {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        m_file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        ::SetFilePointer(m_file, 0, nullptr, FILE_END);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_file);
        ::SetStdHandle(STD_ERROR_HANDLE, m_file);
    }
    ~ConsoleAside()
    {
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_output);
        ::SetStdHandle(STD_ERROR_HANDLE, m_error);
        ::CloseHandle(m_file);
    }
    ConsoleAside(const ConsoleAside&) = delete;
    ConsoleAside& operator=(const ConsoleAside&) = delete;

private:
    HANDLE m_output;
    HANDLE m_error;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};
