/*
 * Asks the system for an error code's text in a buffer it allocates, frees that buffer, and turns
 * the text into one trimmed line after "error N".
 */
#include "classlib/SystemErrorText.h"

CString SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    CString text;
    // When the call fails the text stays empty, so only the number is kept.
    if (length && buffer)
        text = buffer;
    if (buffer)
        ::LocalFree(buffer);
    // Some texts run over several lines; a log line is one.
    text.Replace(L"\r\n", L" ");
    text.Replace(L'\r', L' ');
    text.Replace(L'\n', L' ');
    text.Trim();

    CString line;
    line.Format(L"error %lu", code);
    if (!text.IsEmpty())
        line += L": " + text;
    return line;
}
