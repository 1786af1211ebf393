/*
 * Converts between written units and percentages kept as integer hundredths, paces the write over
 * a minimum duration and parses the stop percentage.
 */
#include "standins/ultraiso/WriteProgress.h"
#include <cwchar>
#include <cwctype>

std::wstring PercentText(int hundredths)
{
    wchar_t text[16] = {};
    // E.g. 3750 becomes "37.50%".
    swprintf(text, 16, L"%d.%02d%%", hundredths / 100, hundredths % 100);
    return text;
}

int HundredthsOf(unsigned long long done, unsigned long long total)
{
    if (total == 0 || done >= total)
        return kFullHundredths;
    const int hundredths = static_cast<int>(done * kFullHundredths / total);
    // Floors, and keeps an unfinished write below the full value: 999,999 of 1,000,000 shows
    // 99.99%, never 100.00%.
    return hundredths < kFullHundredths ? hundredths : kFullHundredths - 1;
}

unsigned long long PacedUnits(unsigned long long total, unsigned long elapsedMilliseconds)
{
    if (elapsedMilliseconds >= kMinimumWriteMilliseconds)
        return total;
    return total * elapsedMilliseconds / kMinimumWriteMilliseconds;
}

unsigned long long UnitsAt(unsigned long long total, int hundredths)
{
    // Rounds up: 7 units at 3750 hundredths gives 3, since 2.625 units would not reach 37.50%.
    return (total * hundredths + kFullHundredths - 1) / kFullHundredths;
}

bool ParsePercent(const std::wstring& text, int& hundredths)
{
    int whole = 0, fraction = 0, digits = 0, fractionDigits = 0;
    size_t i = 0;
    // At most three whole digits and two decimals: "37.5" gives 3750, while "37.", "1000" and
    // "100.5" are refused.
    for (; i < text.size() && std::iswdigit(text[i]) && digits < 3; ++i, ++digits)
        whole = whole * 10 + (text[i] - L'0');
    if (digits == 0)
        return false;
    if (i < text.size() && text[i] == L'.') {
        for (++i; i < text.size() && std::iswdigit(text[i]) && fractionDigits < 2; ++i, ++fractionDigits)
            fraction = fraction * 10 + (text[i] - L'0');
        if (fractionDigits == 0)
            return false;
        if (fractionDigits == 1)
            fraction *= 10;
    }
    hundredths = whole * 100 + fraction;
    return i == text.size() && hundredths <= kFullHundredths;
}
