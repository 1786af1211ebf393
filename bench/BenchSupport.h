#pragma once
// What every benchmark program needs: a clock and its command-line options.
#include <windows.h>
#include <cwchar>

namespace bench {

inline double SecondsNow()
{
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The value after "--name", or null when the option is not given.
inline const wchar_t* Option(int argc, wchar_t** argv, const wchar_t* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (wcscmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

// Whether the flag "--name" (an option without a value) is given.
inline bool HasFlag(int argc, wchar_t** argv, const wchar_t* name)
{
    for (int i = 1; i < argc; ++i)
        if (wcscmp(argv[i], name) == 0)
            return true;
    return false;
}

}  // namespace bench
