/*
 * Tests the string array: adding, inserting, removing and indexing elements, bounds checks,
 * appending and copying other arrays, and growing past the end. One test adds the array's own
 * elements while it grows, where a reference into storage that gets moved would read freed memory.
 */
#include "classlib/CStringArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::wstring Joined(const CStringArray& parts)
{
    std::wstring text;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        text += (i ? L"|" : L"") + std::wstring(parts[i]);
    return text;
}

TEST(CStringArrayTest, AddInsertRemove)
{
    CStringArray parts;
    EXPECT_TRUE(parts.IsEmpty());
    EXPECT_EQ(0, parts.Add(L"b"));
    EXPECT_EQ(1, parts.Add(CString(L"d")));
    parts.InsertAt(0, L"a");
    parts.InsertAt(2, CString(L"c"));
    // Inserts two copies of e at index 4, so the array ends with e twice and holds six elements.
    parts.InsertAt(4, L"e", 2);
    EXPECT_EQ(L"a|b|c|d|e|e", Joined(parts));
    EXPECT_EQ(6, parts.GetCount());
    EXPECT_EQ(5, parts.GetUpperBound());
    parts.RemoveAt(4, 2);
    parts.SetAt(0, L"A");
    parts.ElementAt(1) += L"!";
    parts[2].MakeUpper();
    EXPECT_EQ(L"A|b!|C|d", Joined(parts));
    EXPECT_STREQ(L"d", parts.GetAt(3));
    EXPECT_THROW(parts.GetAt(4), std::out_of_range);
    parts.RemoveAll();
    EXPECT_EQ(0, parts.GetSize());
}

TEST(CStringArrayTest, AddingItsOwnElementsWhileGrowing)
{
    CStringArray parts;
    parts.Add(L"first");
    for (int i = 0; i < 100; ++i)
        parts.Add(parts[i]);
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        ASSERT_STREQ(L"first", parts[i]);
    // The argument points two characters into element 0's own text, rst, while SetAt replaces that
    // very element.
    parts.SetAt(0, parts[0].GetString() + 2);   // a pointer into the string being replaced
    EXPECT_STREQ(L"rst", parts[0]);
}

TEST(CStringArrayTest, AppendCopyAndInsertArray)
{
    CStringArray a, b;
    a.Add(L"1");
    a.Add(L"2");
    b.Add(L"x");
    EXPECT_EQ(1, b.Append(a));
    EXPECT_EQ(L"x|1|2", Joined(b));
    a.Copy(b);
    EXPECT_EQ(L"x|1|2", Joined(a));
    // Inserting array b at index 1 puts all three of its elements before the old element 1, giving
    // x|x|1|2|1|2.
    a.InsertAt(1, &b);
    EXPECT_EQ(L"x|x|1|2|1|2", Joined(a));
    // Index 7 is past the end of six elements, so index 6 is filled with an empty string, which
    // shows as || in the join.
    a.SetAtGrow(7, L"end");
    EXPECT_EQ(L"x|x|1|2|1|2||end", Joined(a));
}

}  // namespace
