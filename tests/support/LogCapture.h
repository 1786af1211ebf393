#pragma once
// Points the program's log at a file of a scratch folder for the life of the object, so a test
// can read back the lines that the code under test wrote.
#include <string>
#include "app/MyLog.h"
#include "tests/support/ScratchFolder.h"

class LogCapture {
public:
    LogCapture() : m_path(m_folder / L"log.txt") { g_MyLog.OpenLogFile(m_path.c_str(), FALSE); }
    // An empty name cannot be opened, which sends the log back to the debugger output and closes
    // the file.
    ~LogCapture() { g_MyLog.OpenLogFile(L"", FALSE); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const { return scratch::ReadBytes(m_path); }
    int Count(const std::string& text) const
    {
        const std::string log = Text();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // The same for a wide text, which the log holds as ANSI text in the thread's code page.
    int Count(const std::wstring& text) const
    {
        const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(length > 0 ? length - 1 : 0, '\0');
        if (length > 1)
            ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
        return Count(bytes);
    }

private:
    scratch::Folder m_folder{L"varnix-log"};
    std::wstring m_path;
};
