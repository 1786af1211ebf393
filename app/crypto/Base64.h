#pragma once
// Base64 decoding (RFC 4648's standard alphabet), strict: no line breaks, no blanks.
#include <string>

// Decodes length characters of input into output, which takes (length / 4) * 3 + 2 bytes and
// may be input itself (decoding never writes ahead of what it reads). The byte count, or -1
// for a length that is not a non-zero multiple of 4 or a character outside the alphabet
// (an "=" counts only as one of the last two).
int Base64DecodeRaw(unsigned char* output, const char* input, int length);
// Replaces the text by its decoded bytes, or by nothing when it is no valid base64.
std::string& Base64DecodeString(std::string& text);
