#pragma once
// Texts of the program as a test reports and compares them, and waiting for what the program
// does on its own threads.
#include <windows.h>
#include <functional>
#include <string>
#include "tests/support/Waiting.h"

namespace testsupport {

// UTF-8, so that a failure prints the Chinese text readably.
inline std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

// Polls condition until it holds; false when it still does not after timeoutMs, and then the
// test's next failure says what the screen showed.
using waiting::WaitFor;

}  // namespace testsupport
