#pragma once
// Runs part of a test with the thread's ANSI code page set to the Chinese one (936), as the
// program's users have it; the previous locale comes back when the scope ends.
#include <windows.h>

namespace testsupport {

class ChineseThreadCodePage {
public:
    ChineseThreadCodePage() : m_previous(::GetThreadLocale())
    {
        ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT));
    }
    ~ChineseThreadCodePage() { Restore(); }
    ChineseThreadCodePage(const ChineseThreadCodePage&) = delete;
    ChineseThreadCodePage& operator=(const ChineseThreadCodePage&) = delete;

    // False when the system could not give the thread code page 936 (tests then skip).
    static bool Active() { return Current() == 936; }
    static UINT Current()
    {
        CPINFOEXW info = {};
        ::GetCPInfoExW(CP_THREAD_ACP, 0, &info);
        return info.CodePage;
    }
    // Back to the previous locale before the scope ends.
    void Restore() { ::SetThreadLocale(m_previous); }

private:
    LCID m_previous;
};

}  // namespace testsupport
