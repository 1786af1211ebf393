/*
 * Implements CStringT for wchar_t and char over one heap block per non-empty string. A BlockHeader
 * holding the length and capacity sits just before the characters, and m_pchData points at the
 * characters. The capacity excludes the terminator, which every block has room for. Empty strings
 * share a static zero block, which Release recognises and never frees. Copies allocate blocks of
 * their own. Text of the other character type passes through the thread's ANSI code page.
 * Formatting counts its output before printing into an exact-size block.
 */
#include "classlib/CString.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace {

// Length overloads let the template measure either character type, cast to int.
int TextLength(const wchar_t* text) { return static_cast<int>(wcslen(text)); }
int TextLength(const char* text) { return static_cast<int>(strlen(text)); }

// The thread's ANSI code page, as MFC's conversions use it.
int ConvertText(const char* source, int length, wchar_t* target, int capacity)
{
    // Given an explicit length, the converters process exactly that many units. With a null target
    // and zero capacity they return the number of units needed.
    return MultiByteToWideChar(CP_THREAD_ACP, 0, source, length, target, capacity);
}
int ConvertText(const wchar_t* source, int length, char* target, int capacity)
{
    return WideCharToMultiByte(CP_THREAD_ACP, 0, source, length, target, capacity, nullptr, nullptr);
}

// The runtime's own formatters (not MinGW's C99 ones), so %s means what it means on MSVC.
int CountFormatted(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
int CountFormatted(const char* format, va_list args) { return _vscprintf(format, args); }
int PrintFormatted(wchar_t* target, size_t capacity, const wchar_t* format, va_list args)
{
    return _vsnwprintf(target, capacity, format, args);
}
int PrintFormatted(char* target, size_t capacity, const char* format, va_list args)
{
    return _vsnprintf(target, capacity, format, args);
}

bool IsSpace(wchar_t ch) { return iswspace(ch) != 0; }
// The cast keeps bytes above 0x7F from reaching isspace as negative values.
bool IsSpace(char ch) { return isspace(static_cast<unsigned char>(ch)) != 0; }

// A double-byte character's second byte may look like an ASCII letter; it must not change.
bool IsLeadByte(wchar_t) { return false; }
bool IsLeadByte(char ch) { return IsDBCSLeadByte(static_cast<BYTE>(ch)) != 0; }

template <typename TChar>
TChar AsciiLower(TChar ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<TChar>(ch - 'A' + 'a') : ch; }
template <typename TChar>
TChar AsciiUpper(TChar ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<TChar>(ch - 'a' + 'A') : ch; }

template <typename TChar>
bool InSet(TChar ch, const TChar* set)
{
    // The loop stops at the set's terminator, so the terminator itself never counts as a member.
    for (; *set; ++set) {
        if (*set == ch)
            return true;
    }
    return false;
}

template <typename TChar>
int SpanLength(const TChar* text, const TChar* set, bool including)
{
    // Counts leading characters whose membership equals `including`. "  ab" with set " " gives 2
    // when including and 0 when excluding.
    int n = 0;
    while (text[n] && InSet(text[n], set) == including)
        ++n;
    return n;
}

[[noreturn]] void ThrowBadIndex() { throw std::out_of_range("CString index out of range"); }

// Every empty string points here; nothing ever writes to it.
struct EmptyBlock {
    int length;
    int capacity;
    wchar_t chars[2];
};
// Zero length and capacity ahead of zeroed characters. Two zero wchar_t units also give a char
// string its zero terminator.
const EmptyBlock g_emptyBlock = {0, 0, {0, 0}};

}  // namespace

template <typename TChar>
typename CStringT<TChar>::PXSTR CStringT<TChar>::SharedEmpty()
{
    // The const block is cast to a writable pointer only so it can sit in m_pchData; it is
    // recognised by address.
    return const_cast<PXSTR>(reinterpret_cast<PCXSTR>(g_emptyBlock.chars));
}

template <typename TChar>
bool CStringT<TChar>::IsSharedEmpty() const
{
    return m_pchData == SharedEmpty();
}

template <typename TChar>
typename CStringT<TChar>::PXSTR CStringT<TChar>::Allocate(int capacity)
{
    // Room for the header plus capacity + 1 characters, the extra slot for the terminator.
    // Capacity 10 of wchar_t adds 22 bytes after the header.
    void* block = ::operator new(sizeof(BlockHeader) + (static_cast<size_t>(capacity) + 1) * sizeof(TChar));
    BlockHeader* header = static_cast<BlockHeader*>(block);
    header->length = 0;
    header->capacity = capacity;
    // The characters start right after the header; Release steps back one header to find the
    // block.
    PXSTR chars = reinterpret_cast<PXSTR>(header + 1);
    chars[0] = 0;
    return chars;
}

template <typename TChar>
void CStringT<TChar>::Release(PXSTR chars)
{
    if (chars != SharedEmpty())
        ::operator delete(reinterpret_cast<BlockHeader*>(chars) - 1);
}

template <typename TChar>
int CStringT<TChar>::SafeLength(PCXSTR text)
{
    return text ? TextLength(text) : 0;
}

template <typename TChar>
void CStringT<TChar>::Reserve(int capacity)
{
    // A shared-empty string always gets a new block, even for capacity 0, so its characters may
    // then be written. A block that is already large enough is kept, and Reserve never shrinks.
    if (!IsSharedEmpty() && capacity <= Header()->capacity)
        return;
    int length = GetLength();
    PXSTR chars = Allocate(capacity);
    // length + 1 units are copied so the terminator comes along. The length is set by hand because
    // Allocate leaves it at 0.
    memcpy(chars, m_pchData, (static_cast<size_t>(length) + 1) * sizeof(TChar));
    reinterpret_cast<BlockHeader*>(chars)[-1].length = length;
    Release(m_pchData);
    m_pchData = chars;
}

template <typename TChar>
void CStringT<TChar>::SetLength(int length)
{
    // Only the empty block is grown here; a block of its own must already have capacity for
    // `length`.
    if (IsSharedEmpty()) {
        if (length == 0)
            return;
        Reserve(length);
    }
    Header()->length = length;
    m_pchData[length] = 0;
}

template <typename TChar>
CStringT<TChar>::CStringT() : m_pchData(SharedEmpty()) {}

template <typename TChar>
CStringT<TChar>::CStringT(const CStringT& source) : m_pchData(SharedEmpty())
{
    SetString(source.m_pchData, source.GetLength());
}

template <typename TChar>
CStringT<TChar>::CStringT(const CStringT<YCHAR>& source) : m_pchData(SharedEmpty())
{
    AssignConverted(source.GetString(), source.GetLength());
}

template <typename TChar>
CStringT<TChar>::CStringT(PCXSTR source) : m_pchData(SharedEmpty())
{
    SetString(source);
}

template <typename TChar>
CStringT<TChar>::CStringT(PCYSTR source) : m_pchData(SharedEmpty())
{
    // A null source leaves the string empty.
    if (source)
        AssignConverted(source, TextLength(source));
}

template <typename TChar>
CStringT<TChar>::CStringT(PCXSTR source, int length) : m_pchData(SharedEmpty())
{
    SetString(source, length);
}

template <typename TChar>
CStringT<TChar>::CStringT(PCYSTR source, int length) : m_pchData(SharedEmpty())
{
    AssignConverted(source, length);
}

template <typename TChar>
CStringT<TChar>::CStringT(XCHAR ch, int repeat) : m_pchData(SharedEmpty())
{
    // A repeat of zero or less leaves the shared empty. Otherwise the characters are filled in and
    // SetLength writes the terminator.
    if (repeat <= 0)
        return;
    Reserve(repeat);
    for (int i = 0; i < repeat; ++i)
        m_pchData[i] = ch;
    SetLength(repeat);
}

template <typename TChar>
CStringT<TChar>::~CStringT()
{
    Release(m_pchData);
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::operator=(const CStringT& source)
{
    // The self-check skips a needless copy; SetString would still cope, since it copies before
    // releasing.
    if (this != &source)
        SetString(source.m_pchData, source.GetLength());
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::operator=(const CStringT<YCHAR>& source)
{
    AssignConverted(source.GetString(), source.GetLength());
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::operator=(PCXSTR source)
{
    SetString(source);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::operator=(PCYSTR source)
{
    AssignConverted(source, source ? TextLength(source) : 0);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::operator=(XCHAR ch)
{
    // Copied with an explicit length of 1, so no terminator is needed after ch.
    SetString(&ch, 1);
    return *this;
}

template <typename TChar>
void CStringT<TChar>::AssignConverted(PCYSTR source, int length)
{
    // Converts into a local string and then moves its block here, leaving the local holding the
    // shared empty so its destructor frees nothing. A failed or empty conversion (needed 0) leaves
    // this string empty. "abc" takes two calls: the first returns 3, and the second writes 3 units
    // into a block of capacity 3.
    CStringT converted;
    if (source && length > 0) {
        int needed = ConvertText(source, length, nullptr, 0);
        if (needed > 0) {
            converted.Reserve(needed);
            ConvertText(source, length, converted.m_pchData, needed);
            converted.SetLength(needed);
        }
    }
    Release(m_pchData);
    m_pchData = converted.m_pchData;
    converted.m_pchData = SharedEmpty();
}

template <typename TChar>
void CStringT<TChar>::Empty()
{
    Release(m_pchData);
    m_pchData = SharedEmpty();
}

template <typename TChar>
TChar CStringT<TChar>::GetAt(int index) const
{
    // The terminator may be read, as in MFC.
    if (index < 0 || index > GetLength())
        ThrowBadIndex();
    // An index equal to the length returns the terminator, 0.
    return m_pchData[index];
}

template <typename TChar>
void CStringT<TChar>::SetAt(int index, XCHAR ch)
{
    // The terminator is excluded here, so SetAt cannot change the length.
    if (index < 0 || index >= GetLength())
        ThrowBadIndex();
    m_pchData[index] = ch;
}

template <typename TChar>
void CStringT<TChar>::SetString(PCXSTR text)
{
    SetString(text, SafeLength(text));
}

template <typename TChar>
void CStringT<TChar>::SetString(PCXSTR text, int length)
{
    // A null text or non-positive length empties the string and releases any block.
    if (!text || length <= 0) {
        Empty();
        return;
    }
    // The source may lie inside this string's own buffer: copy before releasing it.
    PXSTR chars = Allocate(length);
    memcpy(chars, text, static_cast<size_t>(length) * sizeof(TChar));
    chars[length] = 0;
    // Allocate leaves the length at 0, so it is set here to match the copied text.
    reinterpret_cast<BlockHeader*>(chars)[-1].length = length;
    Release(m_pchData);
    m_pchData = chars;
}

template <typename TChar>
void CStringT<TChar>::Append(PCXSTR text)
{
    Append(text, SafeLength(text));
}

template <typename TChar>
void CStringT<TChar>::Append(PCXSTR text, int length)
{
    if (!text || length <= 0)
        return;
    int oldLength = GetLength();
    int newLength = oldLength + length;
    // Example: length 10 with capacity 10, appending 5, gives newLength 15 and a new capacity of
    // 22, so the next 7 units fit in place. The shared empty always reallocates.
    if (IsSharedEmpty() || newLength > Header()->capacity) {
        // Grow by half again so that appending in a loop stays linear; the old buffer stays
        // alive until the copy is done, since `text` may point into it.
        int capacity = newLength + newLength / 2;
        PXSTR chars = Allocate(capacity);
        memcpy(chars, m_pchData, static_cast<size_t>(oldLength) * sizeof(TChar));
        memcpy(chars + oldLength, text, static_cast<size_t>(length) * sizeof(TChar));
        Release(m_pchData);
        m_pchData = chars;
    } else {
        // memmove tolerates `text` lying anywhere inside this string's own block.
        memmove(m_pchData + oldLength, text, static_cast<size_t>(length) * sizeof(TChar));
    }
    SetLength(newLength);
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::Concat(PCXSTR left, int leftLength, PCXSTR right, int rightLength)
{
    CStringT result;
    // Reserving the exact sum up front means neither Append reallocates; the result has no spare
    // capacity.
    result.Reserve(leftLength + rightLength);
    result.Append(left, leftLength);
    result.Append(right, rightLength);
    return result;
}

template <typename TChar>
void CStringT<TChar>::FormatList(bool append, PCXSTR format, ...)
{
    va_list args;
    // Gathers the variable arguments into a va_list for FormatV or AppendFormatV.
    va_start(args, format);
    if (append)
        AppendFormatV(format, args);
    else
        FormatV(format, args);
    va_end(args);
}

template <typename TChar>
void CStringT<TChar>::FormatV(PCXSTR format, va_list args)
{
    // Formatted into a fresh string first: an argument may be this string's own text.
    CStringT result;
    result.AppendFormatV(format, args);
    *this = result;
}

template <typename TChar>
void CStringT<TChar>::AppendFormatV(PCXSTR format, va_list args)
{
    if (!format)
        return;
    va_list counting;
    va_copy(counting, args);
    // The count consumes a copy, since a va_list can be read only once, leaving `args` unread for
    // printing. A count of zero or below (empty output or a bad format) leaves the string
    // unchanged.
    int length = CountFormatted(format, counting);
    va_end(counting);
    if (length <= 0)
        return;
    int oldLength = GetLength();
    PXSTR chars = Allocate(oldLength + length);
    memcpy(chars, m_pchData, static_cast<size_t>(oldLength) * sizeof(TChar));
    // The old block stays alive through printing because an argument may point into it. Example:
    // "ab" plus "%d" of 42 counts 2, allocates capacity 4, and gives the printer 3 slots for "42"
    // and its terminator.
    PrintFormatted(chars + oldLength, static_cast<size_t>(length) + 1, format, args);
    Release(m_pchData);
    m_pchData = chars;
    SetLength(oldLength + length);
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::Mid(int first, int count) const
{
    // Clamps instead of failing. On a length of 5, Mid(3, 10) gives the last 2 units and Mid(7, 1)
    // gives an empty string.
    int length = GetLength();
    if (first < 0)
        first = 0;
    if (first > length)
        first = length;
    if (count < 0)
        count = 0;
    if (count > length - first)
        count = length - first;
    return CStringT(m_pchData + first, count);
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::Left(int count) const
{
    return Mid(0, count);
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::Right(int count) const
{
    // Right(10) of a 5-unit string gives the whole string; a negative count gives an empty one.
    int length = GetLength();
    if (count < 0)
        count = 0;
    if (count > length)
        count = length;
    return CStringT(m_pchData + length - count, count);
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::SpanIncluding(PCXSTR charSet) const
{
    // "123ab".SpanIncluding("0123456789") gives "123"; SpanExcluding stops before the first unit
    // that is in the set.
    return Left(SpanLength(m_pchData, charSet, true));
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::SpanExcluding(PCXSTR charSet) const
{
    return Left(SpanLength(m_pchData, charSet, false));
}

template <typename TChar>
CStringT<TChar> CStringT<TChar>::Tokenize(PCXSTR delimiters, int& start) const
{
    int length = GetLength();
    // A start out of range, including exactly at the end, ends the walk with -1 and an empty
    // token.
    if (start < 0 || start >= length) {
        start = -1;
        return CStringT();
    }
    if (!delimiters || !*delimiters) {
        // MFC returns the rest here but leaves `start` where it was, which makes the usual
        // loop endless; moving to the end lets the next call finish the loop.
        CStringT rest = Mid(start);
        start = length;
        return rest;
    }
    // Leading delimiters are skipped; if only delimiters remain, the walk ends.
    int tokenStart = start + SpanLength(m_pchData + start, delimiters, true);
    if (tokenStart >= length) {
        start = -1;
        return CStringT();
    }
    int tokenLength = SpanLength(m_pchData + tokenStart, delimiters, false);
    // start moves past the delimiter that stopped the token. For "a,,b" with ",": the first call
    // gives "a" with start 2. The second skips the comma at 2 and gives "b" with start 5. The
    // third sees start beyond the length of 4 and returns -1.
    start = tokenStart + tokenLength + 1;
    return Mid(tokenStart, tokenLength);
}

template <typename TChar>
int CStringT<TChar>::Find(XCHAR ch, int start) const
{
    int length = GetLength();
    // A negative start returns -1; a start past the end simply finds nothing.
    if (start < 0)
        return -1;
    for (int i = start; i < length; ++i) {
        if (m_pchData[i] == ch)
            return i;
    }
    return -1;
}

template <typename TChar>
int CStringT<TChar>::Find(PCXSTR text, int start) const
{
    int length = GetLength();
    // A null or empty text matches at `start` itself, as long as start is within the length.
    int textLength = SafeLength(text);
    if (start < 0 || start > length)
        return -1;
    for (int i = start; i + textLength <= length; ++i) {
        if (memcmp(m_pchData + i, text, static_cast<size_t>(textLength) * sizeof(TChar)) == 0)
            return i;
    }
    return -1;
}

template <typename TChar>
int CStringT<TChar>::ReverseFind(XCHAR ch) const
{
    // Scans from the last unit backwards; an empty string gives -1.
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (m_pchData[i] == ch)
            return i;
    }
    return -1;
}

template <typename TChar>
int CStringT<TChar>::FindOneOf(PCXSTR charSet) const
{
    // A null set finds nothing.
    if (!charSet)
        return -1;
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (InSet(m_pchData[i], charSet))
            return i;
    }
    return -1;
}

template <typename TChar>
int CStringT<TChar>::Compare(PCXSTR text) const
{
    // A null text compares as empty.
    if (!text)
        text = SharedEmpty();
    PCXSTR mine = m_pchData;
    while (*mine && *mine == *text) {
        ++mine;
        ++text;
    }
    // Ordinal comparison of unsigned code units: "a" (97) sorts after "B" (66), and for char a
    // byte above 0x7F sorts after ASCII. A prefix sorts first, because its terminator meets a
    // nonzero unit.
    typedef typename std::make_unsigned<TChar>::type Unsigned;
    Unsigned a = static_cast<Unsigned>(*mine), b = static_cast<Unsigned>(*text);
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename TChar>
int CStringT<TChar>::CompareNoCase(PCXSTR text) const
{
    if (!text)
        text = SharedEmpty();
    typedef typename std::make_unsigned<TChar>::type Unsigned;
    PCXSTR mine = m_pchData;
    for (;; ++mine, ++text) {
        // Only ASCII letters are folded. The loop ends with 0 only when both strings reach the
        // terminator together.
        Unsigned a = static_cast<Unsigned>(AsciiLower(*mine)), b = static_cast<Unsigned>(AsciiLower(*text));
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}

template <typename TChar>
int CStringT<TChar>::Replace(XCHAR oldChar, XCHAR newChar)
{
    // Equal characters, or no occurrence, return 0 without touching the text.
    if (oldChar == newChar || Find(oldChar) < 0)
        return 0;
    int count = 0;
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (m_pchData[i] == oldChar) {
            m_pchData[i] = newChar;
            ++count;
        }
    }
    return count;
}

template <typename TChar>
int CStringT<TChar>::Replace(PCXSTR oldText, PCXSTR newText)
{
    // A null or empty old text replaces nothing.
    int oldLength = SafeLength(oldText);
    if (oldLength == 0)
        return 0;
    int newLength = SafeLength(newText);
    CStringT result;
    int count = 0;
    int done = 0;
    // Each search resumes after the previous match, so matches do not overlap and inserted text is
    // not rescanned. "aaa" with "aa" replaced by "b" gives "ba" and a count of 1. A null new text
    // deletes the matches.
    for (int found = Find(oldText); found >= 0; found = Find(oldText, done)) {
        result.Append(m_pchData + done, found - done);
        result.Append(newText, newLength);
        done = found + oldLength;
        ++count;
    }
    // With no match the string keeps its block untouched.
    if (count > 0) {
        result.Append(m_pchData + done, GetLength() - done);
        *this = result;
    }
    return count;
}

template <typename TChar>
int CStringT<TChar>::Remove(XCHAR ch)
{
    if (Find(ch) < 0)
        return 0;
    int length = GetLength();
    int kept = 0;
    // Compacts in place and returns the number removed: "banana" without 'a' becomes "bnn" and
    // returns 3.
    for (int i = 0; i < length; ++i) {
        if (m_pchData[i] != ch)
            m_pchData[kept++] = m_pchData[i];
    }
    SetLength(kept);
    return length - kept;
}

template <typename TChar>
int CStringT<TChar>::Insert(int index, XCHAR ch)
{
    XCHAR text[2] = {ch, 0};
    return Insert(index, text);
}

template <typename TChar>
int CStringT<TChar>::Insert(int index, PCXSTR text)
{
    int length = GetLength();
    // The index is clamped to the text. "abc".Insert(1, "XY") gives "aXYbc" and returns 5; a null
    // text inserts nothing.
    if (index < 0)
        index = 0;
    if (index > length)
        index = length;
    CStringT result;
    result.Reserve(length + SafeLength(text));
    result.Append(m_pchData, index);
    result.Append(text);
    result.Append(m_pchData + index, length - index);
    *this = result;
    return GetLength();
}

template <typename TChar>
int CStringT<TChar>::Delete(int index, int count)
{
    int length = GetLength();
    // "abcdef".Delete(2, 10) clamps the count to 4, leaves "ab" and returns 2. An index past the
    // end, or a count of zero or less, changes nothing.
    if (index < 0)
        index = 0;
    if (count > length - index)
        count = length - index;
    if (count > 0) {
        memmove(m_pchData + index, m_pchData + index + count,
                static_cast<size_t>(length - index - count) * sizeof(TChar));
        SetLength(length - count);
    }
    return GetLength();
}

template <typename TChar>
void CStringT<TChar>::Truncate(int length)
{
    // Truncate only shortens: a negative length, or one at or above the current length, is
    // ignored.
    if (length >= 0 && length < GetLength())
        SetLength(length);
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::MakeLower()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        // For char, a DBCS lead byte skips both itself and the following byte; for wchar_t nothing
        // is skipped.
        if (IsLeadByte(m_pchData[i]))
            ++i;
        else
            m_pchData[i] = AsciiLower(m_pchData[i]);
    }
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::MakeUpper()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (IsLeadByte(m_pchData[i]))
            ++i;
        else
            m_pchData[i] = AsciiUpper(m_pchData[i]);
    }
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::MakeReverse()
{
    int length = GetLength();
    // Swaps code units from both ends toward the middle.
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        XCHAR ch = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        m_pchData[j] = ch;
    }
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimLeft()
{
    int n = 0;
    // Whitespace follows iswspace or isspace in the current C locale. The run is counted first and
    // then removed with one Delete.
    while (n < GetLength() && IsSpace(m_pchData[n]))
        ++n;
    Delete(0, n);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimLeft(XCHAR ch)
{
    int n = 0;
    while (n < GetLength() && m_pchData[n] == ch)
        ++n;
    Delete(0, n);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimLeft(PCXSTR charSet)
{
    // A null set leaves the string as it is.
    if (!charSet)
        return *this;
    int n = 0;
    while (n < GetLength() && InSet(m_pchData[n], charSet))
        ++n;
    Delete(0, n);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimRight()
{
    int length = GetLength();
    // Counts trailing whitespace back from the end, then cuts it off with Truncate.
    while (length > 0 && IsSpace(m_pchData[length - 1]))
        --length;
    Truncate(length);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimRight(XCHAR ch)
{
    int length = GetLength();
    while (length > 0 && m_pchData[length - 1] == ch)
        --length;
    Truncate(length);
    return *this;
}

template <typename TChar>
CStringT<TChar>& CStringT<TChar>::TrimRight(PCXSTR charSet)
{
    if (!charSet)
        return *this;
    int length = GetLength();
    while (length > 0 && InSet(m_pchData[length - 1], charSet))
        --length;
    Truncate(length);
    return *this;
}

template <typename TChar>
typename CStringT<TChar>::PXSTR CStringT<TChar>::GetBuffer()
{
    return GetBuffer(GetLength());
}

template <typename TChar>
typename CStringT<TChar>::PXSTR CStringT<TChar>::GetBuffer(int minLength)
{
    // The request is never below the current length, so the existing text is kept.
    if (minLength < GetLength())
        minLength = GetLength();
    // Even GetBuffer(0) needs a block of its own: the caller may write the terminator.
    Reserve(minLength);
    return m_pchData;
}

template <typename TChar>
typename CStringT<TChar>::PXSTR CStringT<TChar>::GetBufferSetLength(int length)
{
    if (length < 0)
        length = 0;
    Reserve(length);
    // The length and terminator are set at once. Units past the old text are not initialised until
    // the caller writes them.
    Header()->length = length;
    m_pchData[length] = 0;
    return m_pchData;
}

template <typename TChar>
void CStringT<TChar>::ReleaseBuffer(int newLength)
{
    // A shared-empty string was never handed out as a buffer, since GetBuffer always gives a block
    // of its own, so there is nothing to record.
    if (IsSharedEmpty())
        return;
    int capacity = Header()->capacity;
    // A negative length scans for the terminator but never past the capacity. After GetBuffer(10)
    // and writing "hi\0", ReleaseBuffer() sets the length to 2. Lengths beyond the capacity are
    // clamped.
    if (newLength < 0) {
        newLength = 0;
        while (newLength < capacity && m_pchData[newLength])
            ++newLength;
    }
    if (newLength > capacity)
        newLength = capacity;
    SetLength(newLength);
}

template <typename TChar>
void CStringT<TChar>::Preallocate(int length)
{
    // Zero or negative lengths do nothing.
    if (length > 0)
        Reserve(length);
}

template <typename TChar>
void CStringT<TChar>::FreeExtra()
{
    // SetString copies the text into an exact-size block before releasing the old, larger one.
    if (!IsSharedEmpty() && Header()->capacity > GetLength())
        SetString(m_pchData, GetLength());
}

// The member definitions live in this file, so these two instantiations are the ones other files
// can link against.
template class CStringT<wchar_t>;
template class CStringT<char>;
