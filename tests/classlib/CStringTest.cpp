/*
 * Tests the wide and narrow string classes against the MFC behaviour the program relies on. It
 * covers construction from null and ANSI input, code page conversion, concatenation, operations
 * whose argument is the string's own text, printf-style formatting with Microsoft conventions,
 * slicing with clamped indexes, searching, trimming, tokenizing, replacing, case changes,
 * comparisons, character access and direct buffer use. Most tests are tables of cases run in a
 * loop that prints the failing case, and tests that need a particular ANSI code page skip under
 * any other.
 */
#include "classlib/CString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Wraps Format so table rows can build their result inline; the arguments are passed on unchanged,
// so a CString argument still reaches Format as an object.
template <typename... Args>
CString Formatted(const wchar_t* format, const Args&... args)
{
    CString text;
    text.Format(format, args...);
    return text;
}

TEST(CStringTest, IsOnePointerAndEmptyByDefault)
{
    // The assertion fails the build if CString ever holds more than one pointer.
    static_assert(sizeof(CString) == sizeof(void*), "CArray moves strings bitwise");
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_STREQ(L"", empty);
    // Null pointers of either character width build an empty string rather than failing.
    EXPECT_STREQ(L"", CString(static_cast<const wchar_t*>(nullptr)));
    EXPECT_STREQ(L"", CString(static_cast<const char*>(nullptr)));
}

TEST(CStringTest, Constructors)
{
    EXPECT_STREQ(L"wide", CString(L"wide"));
    EXPECT_STREQ(L"narrow", CString("narrow"));
    // A repeat count of zero gives an empty string.
    EXPECT_STREQ(L"---", CString(L'-', 3));
    EXPECT_STREQ(L"", CString(L'-', 0));
    // The length argument keeps only the first two characters of the longer text.
    EXPECT_STREQ(L"ab", CString(L"abcdef", 2));
    EXPECT_STREQ(L"中文", CString(L"中文"));
    CString original(L"copy me");
    CString copy(original);
    copy.SetAt(0, L'C');
    EXPECT_STREQ(L"copy me", original);   // copies are deep
    EXPECT_STREQ(L"Copy me", copy);
}

TEST(CStringTest, AnsiConversionsFollowTheCodePage)
{
    // One non-ASCII character in the ANSI code page the test runs under.
    std::string ansiBytes;
    const wchar_t* wide = nullptr;
    // The sample pair depends on the system ANSI code page; each case holds the same text as ANSI
    // bytes and as UTF-16.
    switch (GetACP()) {
    case 1252: ansiBytes = "caf\xE9"; wide = L"café"; break;
    case 936: ansiBytes = "\xD6\xD0\xCE\xC4"; wide = L"中文"; break;
    default: GTEST_SKIP() << "no sample for code page " << GetACP();
    }
    // Constructing from char text converts through the ANSI code page, and constructing or
    // assigning a CStringA from wide text converts back.
    CString fromAnsi(ansiBytes.c_str());
    EXPECT_STREQ(wide, fromAnsi);
    CStringA toAnsi = CString(wide);
    EXPECT_STREQ(ansiBytes.c_str(), toAnsi);
    CStringA assigned;
    assigned = fromAnsi;
    EXPECT_STREQ(ansiBytes.c_str(), assigned);
    // A character outside the code page becomes the code page's default character.
    EXPECT_STREQ("a?b", CStringA(L"a\x0E01" L"b"));
}

TEST(CStringTest, AssignAppendConcatenate)
{
    CString s;
    s = L"abc";
    s += L"def";
    s += L'g';
    s += CString(L"h");
    s += "i";
    EXPECT_STREQ(L"abcdefghi", s);
    EXPECT_STREQ(L"x-abc", L"x-" + CString(L"abc"));
    EXPECT_STREQ(L"abc-x", CString(L"abc") + L"-x");
    EXPECT_STREQ(L"abc!", CString(L"abc") + L'!');
    EXPECT_STREQ(L"!abc", L'!' + CString(L"abc"));
    EXPECT_STREQ(L"ab", CString(L"a") + CString(L"b"));
    s = L'z';
    EXPECT_STREQ(L"z", s);
}

TEST(CStringTest, AppendingInALoopKeepsEverything)
{
    CString s;
    std::wstring expected;
    for (int i = 0; i < 2000; ++i) {
        s += static_cast<wchar_t>(L'a' + i % 26);
        expected += static_cast<wchar_t>(L'a' + i % 26);
    }
    EXPECT_EQ(2000, s.GetLength());
    EXPECT_STREQ(expected.c_str(), s);
}

TEST(CStringTest, OperationsOnItsOwnText)
{
    CString s(L"abc");
    // Appending the string to itself must read the source before the buffer grows or is
    // overwritten.
    s += s;
    EXPECT_STREQ(L"abcabc", s);
    // Assigns a pointer two characters into its own buffer, so the old text must be read before it
    // is freed.
    s = static_cast<const wchar_t*>(s) + 2;
    EXPECT_STREQ(L"cabc", s);
    s = s.Mid(1);
    EXPECT_STREQ(L"abc", s);
    // Inserting itself at index 1 gives a + abc + bc, which is aabcbc.
    s.Insert(1, s);
    EXPECT_STREQ(L"aabcbc", s);
    // Each bc is replaced with the whole string as it was before the call, so aa + aabcbc + aabcbc
    // gives the expected text.
    s.Replace(L"bc", s);
    EXPECT_STREQ(L"aaaabcbcaabcbc", s);
    s = L"12";
    // The argument is the string's own buffer, which Format overwrites, so it must be read before
    // the result is stored.
    s.Format(L"<%s>", static_cast<const wchar_t*>(s));
    EXPECT_STREQ(L"<12>", s);
    // Passing s itself to %s relies on a CString travelling as its text, which the format table
    // below also checks.
    s.AppendFormat(L"%s", s);
    EXPECT_STREQ(L"<12><12>", s);
    // Self-assignment must keep the text.
    s = s;
    EXPECT_STREQ(L"<12><12>", s);
}

struct FormatCase {
    CString got;
    const wchar_t* want;
};

TEST(CStringTest, FormatUsesMicrosoftConventions)
{
    // In a wide format %S means a narrow string, %hs and %ls force the width, %I64 reads a 64-bit
    // integer and %% prints one percent sign.
    const FormatCase cases[] = {
        {Formatted(L"%s-%d", L"ab", 7), L"ab-7"},
        {Formatted(L"%s", CString(L"object")), L"object"},   // a CString travels as its text
        {Formatted(L"%S|%hs|%ls", "narrow", "hs", L"ls"), L"narrow|hs|ls"},
        {Formatted(L"%S", CStringA("narrow object")), L"narrow object"},
        {Formatted(L"%d-%.2d-%.2d-%d-%d", 2026, 3, 7, 9, 5), L"2026-03-07-9-5"},
        {Formatted(L"%.0lf%s|%.2lf%s", 512.4, L"MB", 1.5, L"TB"), L"512MB|1.50TB"},
        {Formatted(L"%I64u|%I64d", 1ULL << 40, -5LL), L"1099511627776|-5"},
        {Formatted(L"%u", 4000000000u), L"4000000000"},
        {Formatted(L"%x|%08X", 255, 0xBEEF), L"ff|0000BEEF"},
        {Formatted(L"%5s|%-3d|%c", L"ab", 1, L'x'), L"   ab|1  |x"},
        {Formatted(L"正在复制%s,已完成%d%%...", L"文件", 42), L"正在复制文件,已完成42%..."},
        {Formatted(L"no arguments"), L"no arguments"},
        {Formatted(L"%s", L""), L""},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(c.want, c.got);
}

TEST(CStringTest, FormatLongTextAndAppendFormat)
{
    // 10000 characters plus two brackets gives 10002, so the result must grow well beyond a short
    // line.
    std::wstring longText(10000, L'q');
    CString s = Formatted(L"[%s]", longText.c_str());
    EXPECT_EQ(10002, s.GetLength());
    EXPECT_EQ(L'q', s[5000]);
    EXPECT_EQ(L']', s[10001]);

    CString line(L"a");
    line.AppendFormat(L"|%d:%s", 3, L"Disk");
    line.AppendFormat(L"|%d:%s", 4, L"Usb");
    EXPECT_STREQ(L"a|3:Disk|4:Usb", line);
}

TEST(CStringTest, NarrowFormatTakesNarrowStrings)
{
    CStringA s;
    s.Format("%s|%S|%d", "narrow", L"wide", 12);
    EXPECT_STREQ("narrow|wide|12", s);
    // A CStringA object passed to %s arrives as its char text.
    s.Format("[%s]", CStringA("object"));
    EXPECT_STREQ("[object]", s);
}

struct SliceCase {
    const wchar_t* text;
    char op;   // 'M' Mid(a, b), 'm' Mid(a), 'L' Left(a), 'R' Right(a)
    int a, b;
    const wchar_t* want;
};

TEST(CStringTest, MidLeftRightClampLikeMfc)
{
    // Out-of-range starts and counts clamp instead of failing: Mid(-2, 2) starts at 0 and gives
    // ab, Mid(4, 10) stops at the end and gives ef, and a negative count or a start past the end
    // gives an empty string.
    const SliceCase cases[] = {
        {L"abcdef", 'M', 1, 3, L"bcd"}, {L"abcdef", 'M', 4, 10, L"ef"}, {L"abcdef", 'M', -2, 2, L"ab"},
        {L"abcdef", 'M', 9, 2, L""},    {L"abcdef", 'M', 2, -1, L""},   {L"abcdef", 'm', 2, 0, L"cdef"},
        {L"abcdef", 'm', 6, 0, L""},    {L"abcdef", 'm', 7, 0, L""},    {L"abcdef", 'L', 2, 0, L"ab"},
        {L"abcdef", 'L', 0, 0, L""},    {L"abcdef", 'L', 99, 0, L"abcdef"}, {L"abcdef", 'L', -1, 0, L""},
        {L"abcdef", 'R', 2, 0, L"ef"},  {L"abcdef", 'R', 99, 0, L"abcdef"}, {L"abcdef", 'R', -1, 0, L""},
        {L"", 'M', 0, 1, L""},
    };
    for (const SliceCase& c : cases) {
        CString text(c.text), got;
        switch (c.op) {
        case 'M': got = text.Mid(c.a, c.b); break;
        case 'm': got = text.Mid(c.a); break;
        case 'L': got = text.Left(c.a); break;
        case 'R': got = text.Right(c.a); break;
        }
        EXPECT_STREQ(c.want, got) << c.text << " " << c.op << " " << c.a << "," << c.b;
    }
}

struct FindCase {
    const wchar_t* text;
    const wchar_t* what;   // one character means Find(char)
    int start;
    int want;
};

TEST(CStringTest, Find)
{
    // A start below zero or past the end finds nothing, an empty search text found from 1 returns
    // 1, and positions count UTF-16 units, so .iso after two Chinese characters is at 2.
    const FindCase cases[] = {
        {L"a.b.c", L".", 0, 1},      {L"a.b.c", L".", 2, 3},    {L"a.b.c", L".", 4, -1},
        {L"a.b.c", L".", -1, -1},    {L"a.b.c", L".", 9, -1},   {L"lk/abc lk/", L"lk/", 0, 0},
        {L"lk/abc lk/", L"lk/", 1, 7}, {L"abc", L"abcd", 0, -1}, {L"abc", L"", 1, 1},
        {L"abc", L"bc", 3, -1},      {L"", L"x", 0, -1},        {L"中文.iso", L".iso", 0, 2},
    };
    for (const FindCase& c : cases) {
        CString text(c.text);
        // A one-character search text calls the character overload, so both Find forms share one
        // table.
        int got = wcslen(c.what) == 1 ? text.Find(c.what[0], c.start) : text.Find(c.what, c.start);
        EXPECT_EQ(c.want, got) << c.text << " / " << c.what << " from " << c.start;
    }
    CString path(L"C:\\dir\\file.name.txt");
    EXPECT_EQ(16, path.ReverseFind(L'.'));
    EXPECT_EQ(-1, path.ReverseFind(L'/'));
    // FindOneOf returns the first character that is in the set, here the backslash at 2.
    EXPECT_EQ(2, path.FindOneOf(L"\\/"));
    EXPECT_EQ(-1, path.FindOneOf(L"?*"));
}

struct TrimCase {
    const wchar_t* text;
    const char* op;
    const wchar_t* arg;   // null: whitespace; one character: Trim(char); else a set
    const wchar_t* want;
};

TEST(CStringTest, Trim)
{
    // A null argument trims whitespace including tab, CR and LF; a set removes any mix of its
    // characters from the chosen end, so xyz also removes the trailing zyx.
    const TrimCase cases[] = {
        {L" \t a b \r\n", "Trim", nullptr, L"a b"},
        {L" \t a b \r\n", "TrimLeft", nullptr, L"a b \r\n"},
        {L" \t a b \r\n", "TrimRight", nullptr, L" \t a b"},
        {L"   ", "Trim", nullptr, L""},
        {L"", "Trim", nullptr, L""},
        {L"--a-b--", "Trim", L"-", L"a-b"},
        {L"--a-b--", "TrimLeft", L"-", L"a-b--"},
        {L"--a-b--", "TrimRight", L"-", L"--a-b"},
        {L"\"'x'\"", "Trim", L"\"'", L"x"},
        {L"xyzabczyx", "TrimRight", L"xyz", L"xyzabc"},
        {L"xyzabczyx", "TrimLeft", L"xyz", L"abczyx"},
    };
    for (const TrimCase& c : cases) {
        CString s(c.text);
        std::string op(c.op);
        // The shape of the argument picks the overload: none, one character, or a set of
        // characters.
        if (!c.arg) {
            if (op == "Trim") s.Trim();
            else if (op == "TrimLeft") s.TrimLeft();
            else s.TrimRight();
        } else if (wcslen(c.arg) == 1) {
            if (op == "Trim") s.Trim(c.arg[0]);
            else if (op == "TrimLeft") s.TrimLeft(c.arg[0]);
            else s.TrimRight(c.arg[0]);
        } else {
            if (op == "Trim") s.Trim(c.arg);
            else if (op == "TrimLeft") s.TrimLeft(c.arg);
            else s.TrimRight(c.arg);
        }
        EXPECT_STREQ(c.want, s) << c.op << " on [" << c.text << "]";
    }
}

struct TokenizeCase {
    const wchar_t* text;
    const wchar_t* delimiters;
    std::vector<std::wstring> tokens;
};

TEST(CStringTest, TokenizeSkipsEmptyFieldsAndEndsWithMinusOne)
{
    // Runs of delimiters and leading or trailing delimiters produce no empty tokens; text without
    // delimiters is one token, and empty or all-delimiter text gives none.
    const TokenizeCase cases[] = {
        {L"a,b,,c", L",", {L"a", L"b", L"c"}},
        {L",,a,,b,,", L",", {L"a", L"b"}},
        {L"a b\t c", L" \t", {L"a", L"b", L"c"}},
        {L"abc", L",", {L"abc"}},
        {L",,,", L",", {}},
        {L"", L",", {}},
        {L"x|y-z", L"|-", {L"x", L"y", L"z"}},
    };
    for (const TokenizeCase& c : cases) {
        CString text(c.text);
        std::vector<std::wstring> got;
        int position = 0;
        // The loop tests position rather than the token, because the call that finds nothing
        // returns an empty token and sets position to -1; the cap of 10 stops a Tokenize that
        // never ends.
        for (CString token = text.Tokenize(c.delimiters, position); position != -1;
             token = text.Tokenize(c.delimiters, position)) {
            got.push_back(token.GetString());
            ASSERT_LT(got.size(), 10u) << "no end for " << c.text;
        }
        EXPECT_EQ(c.tokens, got) << "[" << c.text << "]";
    }
}

TEST(CStringTest, TokenizePositions)
{
    CString text(L"ab,c");
    int position = 0;
    EXPECT_STREQ(L"ab", text.Tokenize(L",", position));
    EXPECT_EQ(3, position);   // just past the delimiter that ended the token
    EXPECT_STREQ(L"c", text.Tokenize(L",", position));
    // 5 is one past the end of the four-character text, as if a delimiter followed c.
    EXPECT_EQ(5, position);
    EXPECT_STREQ(L"", text.Tokenize(L",", position));
    EXPECT_EQ(-1, position);
    EXPECT_STREQ(L"", text.Tokenize(L",", position));   // calling again stays at the end
    EXPECT_EQ(-1, position);

    // No delimiters: the rest comes back once, then the end.
    position = 1;
    // With no delimiters the whole remainder from position 1 is one token.
    EXPECT_STREQ(L"b,c", text.Tokenize(L"", position));
    EXPECT_STREQ(L"", text.Tokenize(L"", position));
    EXPECT_EQ(-1, position);
}

TEST(CStringTest, SpanIncludingAndExcluding)
{
    CString s(L"123abc456");
    EXPECT_STREQ(L"123", s.SpanIncluding(L"0123456789"));
    EXPECT_STREQ(L"", s.SpanIncluding(L"abc"));
    EXPECT_STREQ(L"123", s.SpanExcluding(L"abc"));
    EXPECT_STREQ(L"123abc456", s.SpanExcluding(L"xyz"));
}

TEST(CStringTest, ReplaceRemoveInsertDelete)
{
    CString s(L"a/b/c");
    // Returns the number of replacements; replacing a with itself counts none even though one a is
    // present.
    EXPECT_EQ(2, s.Replace(L'/', L'\\'));
    EXPECT_STREQ(L"a\\b\\c", s);
    EXPECT_EQ(0, s.Replace(L'x', L'y'));
    EXPECT_EQ(0, s.Replace(L'a', L'a'));

    s = L"aaa";
    EXPECT_EQ(1, s.Replace(L"aa", L"b"));   // left to right, no overlaps
    EXPECT_STREQ(L"ba", s);
    s = L"lk/xyz lk/";
    // The replacement may be longer than the searched text; both matches, at 0 and 7, are
    // replaced.
    EXPECT_EQ(2, s.Replace(L"lk/", L"share/downloadfile?"));
    EXPECT_STREQ(L"share/downloadfile?xyz share/downloadfile?", s);
    // An empty search text replaces nothing, and a null replacement deletes each match.
    EXPECT_EQ(0, s.Replace(L"", L"x"));
    EXPECT_EQ(2, s.Replace(L"share/", nullptr));
    EXPECT_STREQ(L"downloadfile?xyz downloadfile?", s);

    s = L"a-b--c";
    EXPECT_EQ(3, s.Remove(L'-'));
    EXPECT_STREQ(L"abc", s);
    EXPECT_EQ(0, s.Remove(L'-'));

    // Insert returns the new length; an index past the end appends, and a negative index inserts
    // at the front.
    EXPECT_EQ(4, s.Insert(1, L'X'));
    EXPECT_STREQ(L"aXbc", s);
    EXPECT_EQ(6, s.Insert(99, L"yz"));
    EXPECT_STREQ(L"aXbcyz", s);
    EXPECT_EQ(7, s.Insert(-3, L"_"));
    EXPECT_STREQ(L"_aXbcyz", s);

    // Delete returns the new length; a count past the end deletes to the end, a start past the end
    // or a negative count deletes nothing, and Delete(-1, 2) starts at 0 and removes aX, leaving
    // b.
    EXPECT_EQ(6, s.Delete(0));
    EXPECT_STREQ(L"aXbcyz", s);
    EXPECT_EQ(3, s.Delete(3, 99));
    EXPECT_STREQ(L"aXb", s);
    EXPECT_EQ(3, s.Delete(5, 1));
    EXPECT_EQ(3, s.Delete(1, -1));
    EXPECT_EQ(1, s.Delete(-1, 2));
    EXPECT_STREQ(L"b", s);
}

TEST(CStringTest, CaseChangesAndComparisons)
{
    CString s(L"Win10x64-中文-É");
    s.MakeUpper();
    EXPECT_STREQ(L"WIN10X64-中文-É", s);
    s.MakeLower();
    EXPECT_STREQ(L"win10x64-中文-É", s);   // like the C runtime's default locale: ASCII only
    s = L"abc";
    EXPECT_STREQ(L"cba", s.MakeReverse());

    // CompareNoCase folds ASCII case and orders a shorter prefix first, so ab sorts before ABC.
    EXPECT_EQ(0, CString(L".ISO").CompareNoCase(L".iso"));
    EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CString(L"b").CompareNoCase(L"A"), 0);
    EXPECT_LT(CString(L"ab").CompareNoCase(L"ABC"), 0);
    EXPECT_EQ(0, CString(L"abc").Compare(L"abc"));
    EXPECT_LT(CString(L"ABC").Compare(L"abc"), 0);
    EXPECT_GT(CString(L"\xFF01").Compare(L"a"), 0);   // unsigned, as wcscmp

    CString a(L"a"), b(L"b");
    EXPECT_TRUE(a == L"a");
    EXPECT_TRUE(L"a" == a);
    EXPECT_TRUE(a == CString(L"a"));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != L"A");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a && a >= a);
}

TEST(CStringTest, CharacterAccess)
{
    CString s(L"abc");
    EXPECT_EQ(L'b', s.GetAt(1));
    EXPECT_EQ(L'c', s[2]);
    EXPECT_EQ(L'\0', s.GetAt(3));   // the terminator may be read
    s.SetAt(0, L'A');
    EXPECT_STREQ(L"Abc", s);
    // Reading past the terminator or at a negative index throws, and SetAt may not write over the
    // terminator.
    EXPECT_THROW(s.GetAt(4), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_THROW(s.SetAt(3, L'x'), std::out_of_range);
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, GetBufferAndReleaseBuffer)
{
    CString path;
    // GetBuffer(MAX_PATH) hands out room for the system call; ReleaseBuffer without a length takes
    // the length from the terminator it wrote.
    wchar_t* buffer = path.GetBuffer(MAX_PATH);
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    path.ReleaseBuffer();
    ASSERT_GT(length, 0u);
    EXPECT_EQ(static_cast<int>(length), path.GetLength());
    EXPECT_EQ(L"exe", std::wstring(path.Right(3).MakeLower()));

    CString s(L"hello");
    buffer = s.GetBuffer(20);
    EXPECT_STREQ(L"hello", buffer);   // keeps the content
    wcscpy(buffer, L"hello world");
    // An explicit length cuts the text at 5 even though the buffer holds a longer terminated
    // string.
    s.ReleaseBuffer(5);
    EXPECT_STREQ(L"hello", s);
    EXPECT_EQ(5, s.GetLength());

    // GetBufferSetLength sets the length to 3 at once, cutting hello to hel before the buffer is
    // edited.
    buffer = s.GetBufferSetLength(3);
    EXPECT_EQ(3, s.GetLength());
    buffer[0] = L'H';
    s.ReleaseBuffer();
    EXPECT_STREQ(L"Hel", s);

    CString empty;
    // Even a size of 0 must give room for the terminator, and writing it must leave later empty
    // strings untouched.
    buffer = empty.GetBuffer(0);
    buffer[0] = 0;
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
    CString untouched;
    untouched.GetBuffer();
    untouched.ReleaseBuffer();
    EXPECT_TRUE(untouched.IsEmpty());
    EXPECT_TRUE(CString().IsEmpty());   // the shared empty string stays empty
}

TEST(CStringTest, NarrowStringBasics)
{
    CStringA s("abc");
    s += "def";
    s += 'g';
    EXPECT_STREQ("abcdefg", s);
    EXPECT_EQ(7, s.GetLength());
    EXPECT_EQ(2, s.Find("cd"));
    EXPECT_STREQ("ABCDEFG", s.MakeUpper());
    char* buffer = s.GetBuffer(3);
    buffer[1] = 0;
    s.ReleaseBuffer();
    EXPECT_STREQ("A", s);
}

TEST(CStringTest, NarrowCaseChangeKeepsDoubleByteCharacters)
{
    if (GetACP() != 936)
        GTEST_SKIP() << "needs the Chinese ANSI code page";
    // 0xC4 0x61: a double-byte character whose second byte is 'a'.
    CStringA s("\xC4\x61x");
    // MakeUpper must step over the double-byte character, so its trailing a byte stays lower case
    // while x becomes X.
    s.MakeUpper();
    EXPECT_STREQ("\xC4\x61X", s);
}

}  // namespace
