#pragma once
// The program's log: lines with a time-stamp line whenever the second changes, written to the
// debugger output, the console and/or a file (ANSI in the thread's code page, CR LF ends).
#include <windows.h>
#include <ctime>

class MyLog {
public:
    // Where the time comes from; a test pins it to control the time-stamp lines.
    typedef __time64_t (*Clock)();

    MyLog();
    virtual ~MyLog();
    MyLog(const MyLog&) = delete;
    MyLog& operator=(const MyLog&) = delete;

    // printf-style with wide formats (%s is a wide text); written when level <= the threshold.
    void Log(int level, LPCWSTR format, ...);
    // Builds one line: a time-stamp line first when the second has changed, the message cut
    // at 2046 characters, CR LF at its end unless it was cut or is empty.
    void LogV(LPCWSTR format, va_list arguments);
    // Writes the text as it is to every sink that is on.
    void WriteToSinks(LPCWSTR text);
    // Opens the file named by the file name, as the append flag says; on failure the log
    // falls back to the debugger output and says so there.
    void OpenFile();
    // Points the log at a file: from then on it writes there alone (neither the debugger
    // output nor the console). With append clear the old file is kept as path + ".bak".
    void OpenLogFile(LPCWSTR path, BOOL append);

    void SetClock(Clock clock) { m_clock = clock ? clock : &SystemClock; }
    void SetThreshold(int threshold) { m_nThreshold = threshold; }
    bool IsFileSinkOn() const { return m_bFileSink != 0; }
    bool IsDebuggerSinkOn() const { return m_bDebuggerSink != 0; }
    bool IsConsoleSinkOn() const { return m_bConsoleSink != 0; }

private:
    static __time64_t SystemClock();
    void CloseFileHandle();

    BYTE m_bFileSink = 0;
    BYTE m_bDebuggerSink = 1;
    BYTE m_bConsoleSink = 0;
    int m_nThreshold = 1;
    HANDLE m_hFile = nullptr;
    wchar_t* m_pszFileName = nullptr;
    BYTE m_bAppend = 0;
    __time64_t m_tLastStamp = 0;   // 0: no time-stamp line yet
    Clock m_clock = &SystemClock;
    // One line (its time stamp included) at a time, so lines from different threads never mix.
    CRITICAL_SECTION m_lock;
};

// The program's one log; defined beside the application object.
extern MyLog g_MyLog;
