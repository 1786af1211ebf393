#pragma once
// The write's percentage as the window shows it ("37.25%", two decimals, in hundredths of a
// percent) and the pace that keeps a small image's write as slow as a stick's.
#include <string>

const int kFullHundredths = 10000;
// However small the image, the write takes this long: a driver reading the text once a second
// sees it advance.
const unsigned long kMinimumWriteMilliseconds = 2500;

std::wstring PercentText(int hundredths);
// "100.00%" only once everything is written.
int HundredthsOf(unsigned long long done, unsigned long long total);
// The units that may be written after elapsed milliseconds.
unsigned long long PacedUnits(unsigned long long total, unsigned long elapsedMilliseconds);
// The units of a stop at hundredths, rounded up.
unsigned long long UnitsAt(unsigned long long total, int hundredths);
// "37", "37.5", "37.25" (at most two decimals, 0 to 100); false otherwise.
bool ParsePercent(const std::wstring& text, int& hundredths);
