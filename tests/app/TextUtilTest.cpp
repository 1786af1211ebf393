// Splitting, size and duration formats, random names and version comparison.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "app/util/TextUtil.h"

namespace {

std::wstring ToWide(const CString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

std::vector<std::wstring> ToVector(const CStringArray& parts)
{
    std::vector<std::wstring> result;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        result.push_back(ToWide(parts[i]));
    return result;
}

// Consecutive, leading and trailing delimiters produce no empty field. Every character of the
// delimiter string splits on its own, so " ;" splits at both spaces and semicolons. An empty
// delimiter string returns the text whole as one field.
TEST(TextUtilTest, SplitStringDropsEmptyFields)
{
    const struct {
        const wchar_t* text;
        const wchar_t* delimiters;
        std::vector<std::wstring> parts;
    } cases[] = {
        {L"a,,b,", L",", {L"a", L"b"}},
        {L",,a", L",", {L"a"}},
        {L"7pe-8pe--10pe", L"-", {L"7pe", L"8pe", L"10pe"}},
        {L"a b;c", L" ;", {L"a", L"b", L"c"}},
        {L",,,", L",", {}},
        {L"", L",", {}},
        {L"whole", L"", {L"whole"}},
    };
    for (const auto& c : cases) {
        CStringArray parts;
        // The array starts with a leftover entry, so each case also checks that SplitString
        // empties its output before filling it. A kept "stale" would show up in the comparison.
        parts.Add(L"stale");
        SplitString(c.text, c.delimiters, parts);
        EXPECT_EQ(c.parts, ToVector(parts)) << c.text;
    }
}

// Unlike SplitString, a leading field and a field between two bars are kept even when empty. One
// trailing bar adds nothing: "a|" gives one field, but "a||" gives "a" and one empty field, and ""
// gives none.
TEST(TextUtilTest, SplitByCharKeepsInnerEmptyFields)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> parts;
    } cases[] = {
        {L"a|b||c", {L"a", L"b", L"", L"c"}},
        {L"a||b", {L"a", L"", L"b"}},
        {L"a|", {L"a"}},
        {L"|a", {L"", L"a"}},
        {L"a||", {L"a", L""}},
        {L"|", {L""}},
        {L"", {}},
        {L"single", {L"single"}},
    };
    for (const auto& c : cases) {
        CStringArray parts;
        // The leftover entry checks here that SplitByChar replaces, rather than appends to, what
        // the array held.
        parts.Add(L"stale");
        SplitByChar(L'|', parts, c.text);
        EXPECT_EQ(c.parts, ToVector(parts)) << c.text;
    }
}

TEST(TextUtilTest, FormatByteSize)
{
    // In these expectations, sizes below a terabyte print as whole numbers rounded to nearest, so
    // 1536 bytes (1.5 KB) prints "2KB". From a terabyte on there are two decimals, and ~0ULL, just
    // under 16 EB, rounds up to "16.00EB".
    const ULONGLONG KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
    const struct {
        ULONGLONG bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0bytes"},
        {1023, L"1023bytes"},
        {1024, L"1KB"},
        {1536, L"2KB"},
        {1023 * KB, L"1023KB"},
        {1023 * KB + 512, L"1MB"},   // just above 1023 moves on to the next unit
        {MB, L"1MB"},
        {GB, L"1GB"},
        {5 * TB, L"5.00TB"},
        {1536 * GB, L"1.50TB"},
        {~0ULL, L"16.00EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ToWide(FormatByteSize(c.bytes))) << c.bytes;
}

// Only the time of day survives: 90000 seconds is one day plus 3600, which prints "01:00:00", and
// 86400 wraps to zero.
TEST(TextUtilTest, FormatSecondsDropsWholeDays)
{
    const struct {
        int seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"}, {3725, L"01:02:05"}, {86399, L"23:59:59"}, {86400, L"00:00:00"}, {90000, L"01:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ToWide(FormatSeconds(c.seconds))) << c.seconds;
}

// Accepts only ASCII letters and digits. The names must stay within these 62 characters, not any
// alphanumeric a locale might allow.
bool IsNameCharacter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

TEST(TextUtilTest, MakeRandomNameGivesTenLettersOrDigits)
{
    wchar_t name[16];
    // Filling the buffer with '#' shows how far the call writes: ten characters plus a terminator
    // at index 10, with index 11 left as it was.
    std::fill(name, name + 16, L'#');
    MakeRandomName(name);
    EXPECT_EQ(10u, wcslen(name));
    EXPECT_TRUE(std::all_of(name, name + 10, IsNameCharacter)) << name;
    EXPECT_EQ(L'#', name[11]) << "writes 11 units, no more";
}

TEST(TextUtilTest, MakeUnpredictableNameDoesNotRepeatWithinASecond)
{
    std::set<std::wstring> names;
    // Fifty draws in a tight loop, well within one second, must give fifty distinct names. The set
    // keeps only distinct ones, so its size is the check.
    for (int i = 0; i < 50; ++i) {
        wchar_t name[16];
        std::fill(name, name + 16, L'#');
        ASSERT_TRUE(MakeUnpredictableName(name));
        ASSERT_EQ(10u, wcslen(name));
        ASSERT_TRUE(std::all_of(name, name + 10, IsNameCharacter)) << name;
        EXPECT_EQ(L'#', name[11]);
        names.insert(name);
    }
    EXPECT_EQ(50u, names.size());
}

TEST(TextUtilTest, CompareVersionTextComparesNumbers)
{
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        int result;
    } cases[] = {
        {L"6.21.10.8", L"6.21.10.10", -1},   // numbers decide, not the texts
        {L"6.21.10.10", L"6.21.10.8", 1},
        {L"6.21.10.8", L"6.21.10.8", 0},
        {L"7", L"6.99.99.99", 1},
        {L"6.21", L"6.21.0.0", 0},           // missing numbers count as 0
        {L"6.21", L"6.21.0.1", -1},
        {L"", L"0.0.0.0", 0},
        {L"abc", L"0.0.0.1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, CompareVersionText(c.first, c.second)) << c.first << L" vs " << c.second;
    EXPECT_EQ(-2, CompareVersionText(nullptr, L"1.0.0.0"));
    EXPECT_EQ(-2, CompareVersionText(L"1.0.0.0", nullptr));
}

}  // namespace
