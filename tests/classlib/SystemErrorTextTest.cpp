// The system's error text in a log line: the number, then the system's own words on one line.
// Runs under the users' locale (zh_CN), so the words are Wine's Chinese ones.
#include <gtest/gtest.h>
#include "classlib/SystemErrorText.h"

namespace {

TEST(SystemErrorTextTest, NumberThenTheSystemsWordsWithoutLineEnds)
{
    const struct {
        DWORD code;
        const wchar_t* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, L"error 2: \x627e\x4e0d\x5230\x6587\x4ef6\x3002"},   // 找不到文件。
        {ERROR_ACCESS_DENIED, L"error 5: \x8bbf\x95ee\x88ab\x62d2\x7edd\x3002"},    // 访问被拒绝。
        {ERROR_DISK_FULL, L"error 112: \x78c1\x76d8\x6ee1\x3002"},                  // 磁盘满。
        // No text for it: the number alone, still named as an error.
        {987654321, L"error 987654321"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, SystemErrorText(c.code)) << c.code;
}

}  // namespace
