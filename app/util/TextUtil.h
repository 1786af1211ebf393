#pragma once
// Splitting texts, formatting sizes and durations, random names and version texts.
#include <windows.h>
#include "classlib/CString.h"
#include "classlib/CStringArray.h"

// Empties parts, then adds every non-empty field between any of the delimiter characters
// (a run of delimiters counts as one). With no delimiters the whole text is one field.
void SplitString(LPCWSTR text, LPCWSTR delimiters, CStringArray& parts);
// Empties parts, then adds the fields between single separators, keeping empty fields inside
// the text but not a trailing empty one: "a|b||c" -> a, b, "", c; "a|" -> a; "|a" -> "", a.
void SplitByChar(wchar_t separator, CStringArray& parts, LPCWSTR text);

// Steps of 1024 with no blank before the unit: 1023bytes, 2KB, 1GB, 5.00TB (two decimals
// from TB on).
CString FormatByteSize(ULONGLONG bytes);
// "%02d:%02d:%02d" of the hours within the day, minutes and seconds.
CString FormatSeconds(int seconds);

// Writes 10 letters and digits and a terminating zero into buffer (11 units at least).
// Seeded from the clock at every call, so two calls in one second give the same name.
void MakeRandomName(wchar_t* buffer);
// As MakeRandomName, but drawn from the system's cryptographic generator, so the name can be
// neither guessed nor repeated. False (and an empty buffer) when the generator fails.
bool MakeUnpredictableName(wchar_t* buffer);

// Compares "a.b.c.d" texts number by number (missing or unreadable numbers count as 0):
// 1 when first is newer, -1 when older, 0 when equal, -2 when either is null.
int CompareVersionText(LPCWSTR first, LPCWSTR second);
