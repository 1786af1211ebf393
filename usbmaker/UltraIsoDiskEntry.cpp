#include "usbmaker/UltraIsoDiskEntry.h"
#include <cwctype>

namespace {
// The power of the unit ("KB" 1 ... "TB" 4); 0 when the text is no unit.
int UnitPower(const CString& unit)
{
    const wchar_t* const units[] = {L"KB", L"MB", L"GB", L"TB"};
    for (int i = 0; i < 4; ++i) {
        if (unit.CompareNoCase(units[i]) == 0)
            return i + 1;
    }
    return 0;
}

double Power(double base, int exponent)
{
    double value = 1.0;
    for (int i = 0; i < exponent; ++i)
        value *= base;
    return value;
}
}  // namespace

bool DiskEntryNamesStick(const CString& entry, const UltraIsoTarget& target)
{
    if (target.letter.GetLength() != 2 || target.sizeBytes <= 0)
        return false;
    if (entry.Left(3).CompareNoCase(L"(" + target.letter) != 0)
        return false;
    // ", 16 GB)" or ", 14.9 GB)": the number, its decimals and the unit up to the bracket.
    int at = 3;
    const int length = entry.GetLength();
    if (at >= length || entry[at] != L',')
        return false;
    ++at;
    while (at < length && entry[at] == L' ')
        ++at;
    double number = 0.0;
    int digits = 0, decimals = -1;
    for (; at < length && (std::iswdigit(entry[at]) || (entry[at] == L'.' && decimals < 0)); ++at) {
        if (entry[at] == L'.') {
            decimals = 0;
            continue;
        }
        number = number * 10.0 + (entry[at] - L'0');
        ++digits;
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0 || decimals == 0)
        return false;
    const double step = Power(0.1, decimals < 0 ? 0 : decimals);
    number *= step;
    while (at < length && entry[at] == L' ')
        ++at;
    const int close = entry.Find(L')', at);
    if (close < 0)
        return false;
    const int power = UnitPower(entry.Mid(at, close - at));
    if (power == 0)
        return false;
    // Sold in thousands, counted by Windows in 1024s, rounded or cut: any of these may be shown.
    const double low = (number - step) * Power(1000.0, power);
    const double high = (number + step) * Power(1024.0, power);
    const double size = static_cast<double>(target.sizeBytes);
    return low <= size && size <= high;
}
