#pragma once
// The resource pack (skins and the OEM values): joined from the pieces built into the program,
// decoded, opened, and read entry by entry. Also the UTF-8 decoding that the INI reading uses.
#include <string>
#include <windows.h>
#include "classlib/CString.h"

class CVarnixApp;

// Generated at build time: appends the pack's base64 pieces to text in their proper order.
void JoinResourcePackPieces(std::string& text);
// Fills g_resourcePackText with the pack's base64 text and returns it.
std::string& BuildResourcePackText();

// Sets the twelve OEM members from INI text (section "info"); a missing key leaves its member
// as it is. Text that is not UTF-8 (UTF-16 included) is read in the ANSI code page.
void ReadOemValuesFromText(CVarnixApp& app, const BYTE* bytes, int size);

// UTF-8 to UTF-16: units written, or -1 for invalid UTF-8 (over-long forms included). Stops,
// keeping what it wrote, when the next character does not fit into capacity units.
int Utf8ToUtf16(const char* bytes, int count, wchar_t* output, int capacity);
// The text decoded as UTF-8, or, when it is empty or no valid UTF-8, read in the thread's
// ANSI code page.
CStringW Utf8ToCStringW(const CStringA& text);
