/*
 * Gives the tests reference values for MD5, RC4, XXTEA encode and uppercase hex, all as inline
 * functions without shared mutable state. Byte data travels in std::string, and each character is
 * one raw byte. EncryptedHex chains three of them: the password's 16-byte MD5 digest keys RC4 over
 * the plain bytes, and the result is written as uppercase hex. XxteaEncode stands apart and works
 * on 32-bit words under a four-word key.
 */
#pragma once
// Independent, portable MD5 (RFC 1321), RC4 and XXTEA encode, written from the published
// descriptions for the tests only: the program's own code must agree with them, so a mistake
// on either side cannot confirm itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oracle {

inline std::string Md5(const std::string& message)
{
    static const uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // Padding appends 0x80, then zeros until the length is 56 modulo 64, then the bit length as
    // eight little-endian bytes. Example: 55 bytes need no zeros and make one 64-byte block, while
    // 56 bytes grow to 120 and make two blocks.
    std::string data = message;
    const uint64_t bitLength = static_cast<uint64_t>(message.size()) * 8;
    data += '\x80';
    while (data.size() % 64 != 56)
        data += '\0';
    for (int i = 0; i < 8; ++i)
        data += static_cast<char>(bitLength >> (8 * i));

    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t block = 0; block < data.size(); block += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data() + block + 4 * i);
            // Words are read little-endian. p[3] is widened before the shift by 24 because a byte
            // of 0x80 or more shifted as int would overflow.
            m[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        // The four quarter-rounds each pick message words in their own order: i = 16 gives g = 81
        // % 16 = 1, i = 32 gives 101 % 16 = 5, and i = 48 gives 336 % 16 = 0.
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t rotated = a + f + kSine[i] + m[g];
            a = d;
            d = c;
            c = b;
            // Shifts run from 4 to 23, so 32 minus a shift is never 32, which would be an
            // undefined shift for a 32-bit value.
            b = b + ((rotated << kShift[i]) | (rotated >> (32 - kShift[i])));
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    std::string digest;
    // The digest is always 16 bytes: h[0] to h[3], each written low byte first.
    for (uint32_t word : h)
        for (int i = 0; i < 4; ++i)
            digest += static_cast<char>(word >> (8 * i));
    return digest;
}

// The state is rebuilt on each call, so encrypting and decrypting are the same call with the same
// key, and the output is as long as data.
inline std::string Rc4(const std::string& key, const std::string& data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        // The key is used cyclically: with a 16-byte key, step 17 uses key[1]. The cast keeps
        // bytes of 0x80 and above from adding as negative values.
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out;
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out += static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// Each byte becomes two digits, high nibble first, e.g. 0x3C gives "3C", so the text is twice the
// byte count.
inline std::string ToHexUpper(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// The encrypted text form of plain bytes under password bytes: RC4 keyed with the 16-byte MD5.
inline std::string EncryptedHex(const std::string& plain, const std::string& password)
{
    // The MD5 digest is always 16 bytes, so RC4 always gets a 16-byte key whatever the password's
    // length.
    return ToHexUpper(Rc4(Md5(password), plain));
}

// XXTEA (Corrected Block TEA) encode, as published by Wheeler and Needham.
inline std::vector<uint32_t> XxteaEncode(std::vector<uint32_t> v, const uint32_t key[4])
{
    const uint32_t delta = 0x9E3779B9;
    const size_t n = v.size();
    // Fewer words get more rounds: 2 words give 6 + 26 = 32 rounds and 4 words give 19. sum and
    // the words wrap modulo 2^32.
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        // e and the low two bits of p choose the key word for each step.
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            // Each word is mixed with its updated predecessor z and its successor y. For the last
            // word, y wraps to v[0], which has already changed in this round.
            const uint32_t y = v[(p + 1) % n];
            const uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
            v[p] += mx;
            z = v[p];
        }
    }
    return v;
}

}  // namespace oracle
