#include "standins/ultraiso/EventJournal.h"
#include <windows.h>
#include "standins/disktools/ToolCall.h"

void JournalEvent(const std::wstring& toolName, const std::wstring& what)
{
    const std::wstring path = EnvironmentValue(L"VARNIX_DISKTOOLS_JOURNAL");
    if (path.empty())
        return;
    const std::wstring line = toolName + L"|event|" + what + L"\r\n";
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], length, nullptr, nullptr);
    // Appending writes land whole even beside another tool's line.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}
