/*
 * Writes one journal line for each box that is shown. It does so only after AllowMessageBoxJournal
 * has been called, and only when the environment variable names a path shorter than MAX_PATH. The
 * file is opened, appended to and closed for every box, so no handle stays open between boxes.
 */
#include "controls/MessageBoxJournal.h"
#include <atomic>
#include <string>

namespace {
std::atomic<bool> g_allowed{false};

std::string Utf8(const std::wstring& text)
{
    // The first call only measures the UTF-8 byte count; a text that is empty or cannot be
    // converted yields an empty string and no second call.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr,
                              nullptr);
    return bytes;
}
}  // namespace

void AllowMessageBoxJournal()
{
    g_allowed = true;
}

void NoteMessageBoxInJournal(const MessageBoxRequest& request)
{
    if (!g_allowed)
        return;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_MESSAGE_BOX_JOURNAL", path, MAX_PATH);
    // Zero means the variable is unset or empty, and MAX_PATH or more means the buffer was too
    // small, so a cut-off path is never used.
    if (length == 0 || length >= MAX_PATH)
        return;

    std::wstring text;
    // Each box stays on one journal line: a CR LF pair becomes the four characters \r\n, and a
    // literal backslash is doubled so it cannot be read as the start of an escape.
    for (const wchar_t* c = request.text.GetString(); *c; ++c) {
        if (*c == L'\\')
            text += L"\\\\";
        else if (*c == L'\r')
            text += L"\\r";
        else if (*c == L'\n')
            text += L"\\n";
        else
            text += *c;
    }
    wchar_t head[64] = {};
    ::wsprintfW(head, L"0x%02X\t%d\t%d\t", request.type, request.autoClose ? 1 : 0, request.seconds);
    const std::string line = Utf8(head + text) + "\r\n";

    // Boxes of several threads may note at once: each line goes in one append.
    const HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the file cannot be opened, the line is dropped and the box still shows.
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}
