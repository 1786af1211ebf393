/*
 * Appends one record line per box to the file that VARNIX_MESSAGEBOX_RECORD names, once
 * AllowMessageBoxRecord has been called. Line breaks of the text are flattened so that each box
 * takes one line.
 */
#include "controls/MessageBoxRecord.h"
#include <atomic>
#include <mutex>
#include <string>

namespace {
std::atomic<bool> g_allowed{false};
// Boxes of two threads never mix their lines.
std::mutex g_fileLock;

std::string Utf8(const CString& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), &bytes[0], length, nullptr, nullptr);
    return bytes;
}
}  // namespace

void AllowMessageBoxRecord()
{
    g_allowed = true;
}

void RecordMessageBox(const CString& text, UINT type, BOOL autoClose, int seconds)
{
    if (!g_allowed)
        return;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_MESSAGEBOX_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    CString oneLine = text;
    // CR LF is replaced first, so a pair becomes a single \n rather than the CR being kept; a lone
    // LF then also becomes \n, and a lone CR stays as it is.
    oneLine.Replace(L"\r\n", L"\\n");
    oneLine.Replace(L"\n", L"\\n");
    CString head;
    head.Format(L"type=0x%08X autoclose=%d seconds=%d text=", type, autoClose ? 1 : 0, seconds);
    const std::string line = Utf8(head + oneLine) + "\r\n";

    // The lock spans open, write and close, so lines from two threads of this process never
    // interleave.
    std::lock_guard<std::mutex> guard(g_fileLock);
    const HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}
