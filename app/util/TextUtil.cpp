// Text helpers; none of them keeps state, apart from the runtime's random generator.
#include "app/util/TextUtil.h"
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <ntsecapi.h>

namespace {
const int kRandomNameLength = 10;
const wchar_t kNameAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Counts the alphabet's letters and digits (26 + 26 + 10) but not its terminating zero, so byte %
// 62 can never pick the terminator.
const int kNameAlphabetSize = 62;
}  // namespace

void SplitString(LPCWSTR text, LPCWSTR delimiters, CStringArray& parts)
{
    parts.RemoveAll();
    if (!text)
        return;
    // A null set becomes the empty set: wcsspn then skips nothing and wcscspn runs to the end of
    // the text.
    const wchar_t* separators = delimiters ? delimiters : L"";
    const wchar_t* cursor = text;
    while (*cursor) {
        // Skipping the whole run of delimiters first is what drops empty fields, and the check
        // after it keeps a trailing run from adding one.
        cursor += std::wcsspn(cursor, separators);
        if (!*cursor)
            break;
        const size_t fieldLength = std::wcscspn(cursor, separators);
        parts.Add(CString(cursor, static_cast<int>(fieldLength)));
        cursor += fieldLength;
    }
}

void SplitByChar(wchar_t separator, CStringArray& parts, LPCWSTR text)
{
    parts.RemoveAll();
    if (!text)
        return;
    const wchar_t* fieldStart = text;
    for (const wchar_t* cursor = text; *cursor; ++cursor) {
        if (*cursor == separator) {
            parts.Add(CString(fieldStart, static_cast<int>(cursor - fieldStart)));
            fieldStart = cursor + 1;
        }
    }
    // After the loop fieldStart is just past the last separator; an empty remainder there is the
    // dropped trailing field, and an empty text adds nothing.
    if (*fieldStart)
        parts.Add(CString(fieldStart));
}

CString FormatByteSize(ULONGLONG bytes)
{
    static const wchar_t* const kUnits[] = {L"bytes", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB", L"ZB", L"YB"};
    const int kLastUnit = sizeof(kUnits) / sizeof(kUnits[0]) - 1;
    double value = static_cast<double>(bytes);
    int unit = 0;
    // A value above 1023 moves up one unit: 1600 bytes gives 1.5625, which prints as "2KB".
    while (value > 1023.0 && unit < kLastUnit) {
        value *= 1.0 / 1024;
        ++unit;
    }
    CString text;
    // Up to GB the fraction is rounded away, so 1.4 × 2^30 bytes prints "1GB".
    text.Format(unit <= 3 ? L"%.0f%ls" : L"%.2f%ls", value, kUnits[unit]);
    return text;
}

CString FormatSeconds(int seconds)
{
    CString text;
    // Days are dropped because the hours wrap at 24: 90061 s (1 day, 1 h, 1 min, 1 s) gives
    // "01:01:01".
    text.Format(L"%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

void MakeRandomName(wchar_t* buffer)
{
    srand(static_cast<unsigned>(time(nullptr)));
    for (int i = 0; i < kRandomNameLength; ++i) {
        // The class is drawn first, so digits, capitals and small letters each come about a third
        // of the time; any one digit (1/30) is therefore likelier than any one letter (1/78).
        switch (rand() % 3) {
        case 1:
            buffer[i] = static_cast<wchar_t>(L'A' + rand() % 26);
            break;
        case 2:
            buffer[i] = static_cast<wchar_t>(L'a' + rand() % 26);
            break;
        default:
            buffer[i] = static_cast<wchar_t>(L'0' + rand() % 10);
            break;
        }
    }
    buffer[kRandomNameLength] = 0;
}

bool MakeUnpredictableName(wchar_t* buffer)
{
    buffer[0] = 0;
    int filled = 0;
    // Bytes of 248 and above are dropped, so one draw of 16 bytes may fill fewer than 10 places;
    // the loop keeps drawing until all are filled.
    while (filled < kRandomNameLength) {
        unsigned char random[16];
        if (!RtlGenRandom(random, sizeof(random))) {
            // Only the first unit is reset, which leaves an empty string even if some places were
            // already written.
            buffer[0] = 0;
            return false;
        }
        for (unsigned char byte : random) {
            // 248 is the largest multiple of 62 below 256: higher bytes would favour the
            // first letters.
            if (byte >= 248 || filled == kRandomNameLength)
                continue;
            // Byte 61 gives '9', byte 62 gives 'A', and byte 247 gives 247 % 62 = 61, which is '9'
            // again.
            buffer[filled++] = kNameAlphabet[byte % kNameAlphabetSize];
        }
    }
    buffer[kRandomNameLength] = 0;
    return true;
}

int CompareVersionText(LPCWSTR first, LPCWSTR second)
{
    if (!first || !second)
        return -2;
    int a[4] = {0, 0, 0, 0};
    int b[4] = {0, 0, 0, 0};
    swscanf(first, L"%d.%d.%d.%d", &a[0], &a[1], &a[2], &a[3]);
    swscanf(second, L"%d.%d.%d.%d", &b[0], &b[1], &b[2], &b[3]);
    // The parts compare as integers, not as text: "1.10" is newer than "1.9" because 10 > 9.
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}
