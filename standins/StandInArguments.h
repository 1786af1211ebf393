#pragma once
// What a stand-in was given: its command line after the program's own path and the one blank
// that follows it, exactly as received (the journals keep double blanks as they came).
#include <windows.h>
#include <string>

inline std::wstring StandInArgumentText()
{
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    if (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}
