#pragma once
// CString (UTF-16) and CStringA (ANSI bytes): MFC's string class with the operations Varnix uses.
//
// Layout: one pointer to the characters; the length and capacity live in a header just before
// them, and every empty string points at one shared read-only block. Copies are deep. So a
// string is one pointer in size and may be moved bitwise, which CArray relies on.
#include <windows.h>
#include <cstdarg>

// A string passed straight to a C variadic function (swprintf, wsprintf, a log call) arrives
// there as the address of a hidden copy under GCC, not as its characters as under MSVC: the
// build makes that an error (-Werror=conditionally-supported); pass GetString() or (LPCWSTR)str.

template <typename TChar>
class CStringT;

typedef CStringT<wchar_t> CString;
typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;

namespace classlib_detail {
// Format's arguments travel through C varargs, where a string object must travel as its
// characters (as it does in MFC, where a CString is bitwise its character pointer).
template <typename T>
inline const T& FormatArg(const T& value) { return value; }
inline const wchar_t* FormatArg(const CStringT<wchar_t>& value);
inline const char* FormatArg(const CStringT<char>& value);

template <typename TChar> struct OtherChar;
template <> struct OtherChar<wchar_t> { typedef char Type; };
template <> struct OtherChar<char> { typedef wchar_t Type; };
}

template <typename TChar>
class CStringT {
public:
    typedef TChar XCHAR;
    typedef typename classlib_detail::OtherChar<TChar>::Type YCHAR;
    typedef TChar* PXSTR;
    typedef const TChar* PCXSTR;
    typedef const YCHAR* PCYSTR;

    CStringT();
    CStringT(const CStringT& source);
    CStringT(const CStringT<YCHAR>& source);   // converted through the ANSI code page
    CStringT(PCXSTR source);                   // NULL gives an empty string
    CStringT(PCYSTR source);                   // converted through the ANSI code page
    CStringT(PCXSTR source, int length);
    CStringT(PCYSTR source, int length);
    explicit CStringT(XCHAR ch, int repeat = 1);
    ~CStringT();

    CStringT& operator=(const CStringT& source);
    CStringT& operator=(const CStringT<YCHAR>& source);
    CStringT& operator=(PCXSTR source);
    CStringT& operator=(PCYSTR source);
    CStringT& operator=(XCHAR ch);

    CStringT& operator+=(const CStringT& text) { Append(text.m_pchData, text.GetLength()); return *this; }
    CStringT& operator+=(PCXSTR text) { Append(text); return *this; }
    CStringT& operator+=(PCYSTR text) { Append(CStringT(text)); return *this; }
    CStringT& operator+=(XCHAR ch) { AppendChar(ch); return *this; }

    operator PCXSTR() const { return m_pchData; }
    PCXSTR GetString() const { return m_pchData; }
    int GetLength() const { return Header()->length; }
    int GetAllocLength() const { return Header()->capacity; }
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty();

    // Out-of-range indexes throw std::out_of_range (MFC throws its invalid-argument exception).
    XCHAR GetAt(int index) const;
    XCHAR operator[](int index) const { return GetAt(index); }
    void SetAt(int index, XCHAR ch);

    void Append(PCXSTR text);
    void Append(PCXSTR text, int length);
    void Append(const CStringT& text) { Append(text.m_pchData, text.GetLength()); }
    void AppendChar(XCHAR ch) { Append(&ch, 1); }
    void SetString(PCXSTR text);
    void SetString(PCXSTR text, int length);

    // printf-style with the C runtime's Microsoft conventions: in a wide format %s takes a wide
    // string and %S / %hs a narrow one (in a narrow format the other way round).
    template <typename... Args>
    void Format(PCXSTR format, const Args&... args) { FormatList(false, format, classlib_detail::FormatArg(args)...); }
    template <typename... Args>
    void AppendFormat(PCXSTR format, const Args&... args) { FormatList(true, format, classlib_detail::FormatArg(args)...); }
    void FormatV(PCXSTR format, va_list args);
    void AppendFormatV(PCXSTR format, va_list args);

    CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
    CStringT Mid(int first, int count) const;
    CStringT Left(int count) const;
    CStringT Right(int count) const;
    CStringT SpanIncluding(PCXSTR charSet) const;
    CStringT SpanExcluding(PCXSTR charSet) const;
    // Skips leading delimiters; at the end returns an empty string and sets start to -1.
    CStringT Tokenize(PCXSTR delimiters, int& start) const;

    int Find(XCHAR ch, int start = 0) const;
    int Find(PCXSTR text, int start = 0) const;
    int ReverseFind(XCHAR ch) const;
    int FindOneOf(PCXSTR charSet) const;

    int Compare(PCXSTR text) const;
    int CompareNoCase(PCXSTR text) const;

    int Replace(XCHAR oldChar, XCHAR newChar);
    int Replace(PCXSTR oldText, PCXSTR newText);
    int Remove(XCHAR ch);
    int Insert(int index, XCHAR ch);
    int Insert(int index, PCXSTR text);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    // Case changes touch ASCII letters only, as the C runtime does in its default locale.
    CStringT& MakeLower();
    CStringT& MakeUpper();
    CStringT& MakeReverse();

    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& Trim(XCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
    CStringT& Trim(PCXSTR charSet) { return TrimRight(charSet).TrimLeft(charSet); }
    CStringT& TrimLeft();
    CStringT& TrimLeft(XCHAR ch);
    CStringT& TrimLeft(PCXSTR charSet);
    CStringT& TrimRight();
    CStringT& TrimRight(XCHAR ch);
    CStringT& TrimRight(PCXSTR charSet);

    // The buffer holds at least minLength characters plus a terminator until ReleaseBuffer.
    PXSTR GetBuffer();
    PXSTR GetBuffer(int minLength);
    PXSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);   // -1: up to the first terminator
    void Preallocate(int length);
    void FreeExtra();

    friend CStringT operator+(const CStringT& left, const CStringT& right) { return Concat(left.m_pchData, left.GetLength(), right.m_pchData, right.GetLength()); }
    friend CStringT operator+(const CStringT& left, PCXSTR right) { return Concat(left.m_pchData, left.GetLength(), right, SafeLength(right)); }
    friend CStringT operator+(PCXSTR left, const CStringT& right) { return Concat(left, SafeLength(left), right.m_pchData, right.GetLength()); }
    friend CStringT operator+(const CStringT& left, XCHAR right) { return Concat(left.m_pchData, left.GetLength(), &right, 1); }
    friend CStringT operator+(XCHAR left, const CStringT& right) { return Concat(&left, 1, right.m_pchData, right.GetLength()); }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) == 0; }
    friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) != 0; }
    friend bool operator!=(const CStringT& a, PCXSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(PCXSTR a, const CStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) < 0; }
    friend bool operator<(const CStringT& a, PCXSTR b) { return a.Compare(b) < 0; }
    friend bool operator<(PCXSTR a, const CStringT& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) > 0; }
    friend bool operator>(const CStringT& a, PCXSTR b) { return a.Compare(b) > 0; }
    friend bool operator>(PCXSTR a, const CStringT& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) <= 0; }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b.m_pchData) >= 0; }

private:
    struct BlockHeader {
        int length;
        int capacity;   // characters, not counting the terminator
    };

    BlockHeader* Header() const { return reinterpret_cast<BlockHeader*>(m_pchData) - 1; }
    bool IsSharedEmpty() const;
    static PXSTR SharedEmpty();
    static PXSTR Allocate(int capacity);
    static void Release(PXSTR chars);
    static int SafeLength(PCXSTR text);
    static CStringT Concat(PCXSTR left, int leftLength, PCXSTR right, int rightLength);

    // Makes room for `capacity` characters, keeping the content; never shrinks.
    void Reserve(int capacity);
    void SetLength(int length);
    void AssignConverted(PCYSTR source, int length);
    void FormatList(bool append, PCXSTR format, ...);

    PXSTR m_pchData;
};

static_assert(sizeof(CString) == sizeof(void*), "CArray moves strings bitwise: a string must be one pointer");
static_assert(sizeof(CStringA) == sizeof(void*), "CArray moves strings bitwise: a string must be one pointer");

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

namespace classlib_detail {
inline const wchar_t* FormatArg(const CStringT<wchar_t>& value) { return value.GetString(); }
inline const char* FormatArg(const CStringT<char>& value) { return value.GetString(); }
}
