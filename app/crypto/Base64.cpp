/*
 * Decodes strict base64, with no line breaks or blanks, through a 256-entry lookup table built at
 * compile time from the per-character rule in SextetOf. Base64DecodeRaw checks the length, strips
 * up to two "=" characters, turns each full group of four characters into three bytes, and then
 * decodes a trailing group of two or three characters on its own. Base64DecodeString runs it in
 * place over a string's own buffer and cuts the string to the byte count.
 */
#include "app/crypto/Base64.h"
#include <array>

namespace {

// Gives the 6-bit value of a character of the standard alphabet, or -1 for any other character,
// "=" included.
constexpr int SextetOf(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// The resource pack is a megabyte of base64 decoded before the first window: a table lookup
// per character rather than a chain of comparisons.
constexpr std::array<signed char, 256> MakeSextetTable()
{
    std::array<signed char, 256> table = {};
    for (int ch = 0; ch < 256; ++ch) {
        const char c = static_cast<char>(ch);
        // Every byte value gets an entry, so a lookup never needs a range check, and non-alphabet
        // bytes hold -1.
        table[ch] = static_cast<signed char>(SextetOf(c));
    }
    return table;
}
constexpr std::array<signed char, 256> kSextets = MakeSextetTable();

int Sextet(char ch)
{
    // The cast to unsigned char sends a negative char to entries 128..255 rather than outside the
    // table.
    return kSextets[static_cast<unsigned char>(ch)];
}

}  // namespace

int Base64DecodeRaw(unsigned char* output, const char* input, int length)
{
    // An empty input is a valid empty decoding and returns 0 bytes, not an error.
    if (length == 0)
        return 0;
    if (!input || !output || length < 4 || length % 4 != 0)
        return -1;
    int significant = length;
    // At most two "=" are stripped; a third "=" stays among the significant characters and fails
    // its lookup later.
    for (int pad = 0; pad < 2 && input[significant - 1] == '='; ++pad)
        --significant;

    int written = 0;
    const int whole = significant / 4 * 4;
    for (int start = 0; start < whole; start += 4) {
        const int a = Sextet(input[start]), b = Sextet(input[start + 1]), c = Sextet(input[start + 2]),
                  d = Sextet(input[start + 3]);
        // OR-ing the four values gives a negative result if any one of them is -1, so one test
        // catches a bad character anywhere in the group.
        if ((a | b | c | d) < 0)
            return -1;
        // All four characters are read before any byte is written: output may be input.
        const unsigned long group = (static_cast<unsigned long>(a) << 18) | (b << 12) | (c << 6) | d;
        output[written++] = static_cast<unsigned char>(group >> 16);
        output[written++] = static_cast<unsigned char>(group >> 8);
        output[written++] = static_cast<unsigned char>(group);
    }
    // For example, "TWE=" gives significant 3 and whole 0, so count is 3.
    const int count = significant - whole;   // 0, 2 or 3 characters before the padding
    if (count > 0) {
        unsigned long group = 0;
        for (int i = 0; i < 4; ++i) {
            int sextet = 0;
            if (i < count) {
                sextet = Sextet(input[whole + i]);
                if (sextet < 0)
                    return -1;
            }
            // Missing characters count as zero sextets, so the group is still shifted as if it
            // held four characters.
            group = (group << 6) | static_cast<unsigned long>(sextet);
        }
        // Two characters give 1 byte and three give 2; for "TWE=", count is 3, so the bytes are
        // taken from bits 16 and 8 of the group.
        for (int i = 0; i < count - 1; ++i)
            output[written++] = static_cast<unsigned char>(group >> (16 - 8 * i));
    }
    return written;
}

std::string& Base64DecodeString(std::string& text)
{
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return text;
    // Decodes into the string's own buffer, because decoding never writes ahead of what it has
    // read.
    const int decoded = Base64DecodeRaw(reinterpret_cast<unsigned char*>(&text[0]), text.data(), length);
    // A result of -1 for invalid input leaves an empty string.
    text.resize(decoded > 0 ? decoded : 0);
    return text;
}
