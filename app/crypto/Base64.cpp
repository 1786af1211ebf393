#include "app/crypto/Base64.h"

namespace {

int SextetOf(char ch)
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

}  // namespace

int Base64DecodeRaw(unsigned char* output, const char* input, int length)
{
    if (length == 0)
        return 0;
    if (!input || !output || length < 4 || length % 4 != 0)
        return -1;
    int significant = length;
    for (int pad = 0; pad < 2 && input[significant - 1] == '='; ++pad)
        --significant;

    int written = 0;
    for (int start = 0; start < significant; start += 4) {
        const int count = significant - start < 4 ? significant - start : 4;
        unsigned long group = 0;
        for (int i = 0; i < 4; ++i) {
            int sextet = 0;
            if (i < count) {
                sextet = SextetOf(input[start + i]);
                if (sextet < 0)
                    return -1;
            }
            group = (group << 6) | static_cast<unsigned long>(sextet);
        }
        // All four characters are read before any byte is written: output may be input.
        const int bytes = count - 1;
        for (int i = 0; i < bytes; ++i)
            output[written++] = static_cast<unsigned char>(group >> (16 - 8 * i));
    }
    return written;
}

std::string& Base64DecodeString(std::string& text)
{
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return text;
    const int decoded = Base64DecodeRaw(reinterpret_cast<unsigned char*>(&text[0]), text.data(), length);
    text.resize(decoded > 0 ? decoded : 0);
    return text;
}
