// The log. Each line is formatted on the stack; one lock keeps a line and its time stamp
// together when several threads write.
#include "app/MyLog.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {
// Longest message in characters; a longer one is cut and gets no line end.
const int kMessageLimit = 2046;
// Characters of the platform's time text that make a time-stamp line.
const int kStampLength = 24;

class LockGuard {
public:
    explicit LockGuard(CRITICAL_SECTION& lock) : m_lock(lock) { ::EnterCriticalSection(&m_lock); }
    ~LockGuard() { ::LeaveCriticalSection(&m_lock); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// CR LF at the end of a whole, non-empty message; a bare LF becomes CR LF. message has room
// for two more characters and the terminator.
int EndLine(wchar_t* message, int length)
{
    if (length < 1 || length >= kMessageLimit)
        return length;
    if (length >= 2 && message[length - 2] == L'\r' && message[length - 1] == L'\n')
        return length;
    if (message[length - 1] == L'\n')
        --length;
    message[length++] = L'\r';
    message[length++] = L'\n';
    message[length] = 0;
    return length;
}
}  // namespace

MyLog::MyLog()
{
    ::InitializeCriticalSection(&m_lock);
}

MyLog::~MyLog()
{
    CloseFileHandle();
    free(m_pszFileName);
    m_pszFileName = nullptr;
    ::DeleteCriticalSection(&m_lock);
}

__time64_t MyLog::SystemClock()
{
    return _time64(nullptr);
}

void MyLog::CloseFileHandle()
{
    if (m_hFile)
        ::CloseHandle(m_hFile);
    m_hFile = nullptr;
}

void MyLog::Log(int level, LPCWSTR format, ...)
{
    if (level > m_nThreshold)
        return;
    va_list arguments;
    va_start(arguments, format);
    LogV(format, arguments);
    va_end(arguments);
}

void MyLog::LogV(LPCWSTR format, va_list arguments)
{
    wchar_t message[kMessageLimit + 3];
    // The runtime's own wide printf, where %s takes a wide text; it reports a cut as -1.
    int length = format ? _vsnwprintf(message, kMessageLimit, format, arguments) : 0;
    if (length < 0 || length > kMessageLimit)
        length = kMessageLimit;
    message[length] = 0;
    EndLine(message, length);

    LockGuard guard(m_lock);
    const __time64_t now = m_clock();
    if (now != m_tLastStamp) {
        m_tLastStamp = now;
        const wchar_t* timeText = _wctime64(&now);
        if (timeText) {
            wchar_t stamp[kStampLength + 3] = {};
            const size_t stampLength = wcsnlen(timeText, kStampLength);
            wmemcpy(stamp, timeText, stampLength);
            wcscpy(stamp + stampLength, L"\r\n");
            WriteToSinks(stamp);
        }
    }
    WriteToSinks(message);
}

void MyLog::WriteToSinks(LPCWSTR text)
{
    if (!text || !*text)
        return;
    LockGuard guard(m_lock);
    const int length = static_cast<int>(wcslen(text));
    if (m_bDebuggerSink)
        ::OutputDebugStringW(text);
    if (m_bConsoleSink) {
        DWORD written = 0;
        ::WriteConsoleW(::GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
    }
    if (m_bFileSink && m_hFile) {
        // A line of the log always fits the stack buffer (three bytes a character at most);
        // only a longer text handed in directly needs the heap.
        char stackBytes[3 * (kMessageLimit + 2)];
        std::string heapBytes;
        char* bytes = stackBytes;
        const int needed = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (needed > static_cast<int>(sizeof(stackBytes))) {
            heapBytes.resize(needed);
            bytes = &heapBytes[0];
        }
        const int converted = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, bytes, needed, nullptr, nullptr);
        DWORD written = 0;
        if (converted > 0)
            ::WriteFile(m_hFile, bytes, converted, &written, nullptr);
    }
}

void MyLog::OpenFile()
{
    LockGuard guard(m_lock);
    CloseFileHandle();
    if (!m_pszFileName) {
        m_bFileSink = 0;
        m_bDebuggerSink = 1;
        Log(0, L"Error opening log file\n");
        return;
    }
    m_bFileSink = 1;
    m_tLastStamp = 0;
    if (!m_bAppend) {
        const std::wstring backup = std::wstring(m_pszFileName) + L".bak";
        ::DeleteFileW(backup.c_str());
        ::MoveFileW(m_pszFileName, backup.c_str());
    }
    const HANDLE file = ::CreateFileW(m_pszFileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_bFileSink = 0;
        m_bDebuggerSink = 1;
        Log(0, L"Error opening log file %s\n", m_pszFileName);
        return;
    }
    m_hFile = file;
    if (m_bAppend) {
        ::SetFilePointer(m_hFile, 0, nullptr, FILE_END);
    } else {
        ::SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
        ::SetEndOfFile(m_hFile);
    }
}

void MyLog::OpenLogFile(LPCWSTR path, BOOL append)
{
    LockGuard guard(m_lock);
    CloseFileHandle();
    free(m_pszFileName);
    m_pszFileName = (path && *path) ? _wcsdup(path) : nullptr;
    m_bAppend = append ? 1 : 0;
    if (m_bFileSink)
        OpenFile();
    m_bDebuggerSink = 0;
    if (!m_bFileSink)
        OpenFile();
    m_bConsoleSink = 0;
}
