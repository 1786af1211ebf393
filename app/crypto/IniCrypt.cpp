// RC4 under an MD5-derived key through the CryptoAPI, and the hex form around it.
#include "app/crypto/IniCrypt.h"
#include <wincrypt.h>
#include <cstdio>
#include <string>
#include <vector>
#include "classlib/SystemErrorText.h"

namespace {
// The default provider of PROV_RSA_FULL derives a 128-bit RC4 key (the whole MD5 digest) on
// the Windows versions the program runs on; the length is given explicitly so that a provider
// with another default (the old 40-bit base provider, or Wine) cannot change the bytes.
const DWORD kRc4KeyFlags = (128u << 16) | CRYPT_EXPORTABLE;

// The input is copied into output first, because the CryptoAPI calls encrypt and decrypt in place.
// Each step runs only if the one before it succeeded, and the first failure is logged under that
// call's name. Every handle that was obtained is released on every path. The key comes from the
// MD5 hash of the password bytes.
int Rc4Transform(bool encrypt, BYTE* output, DWORD* outputLength, const BYTE* input, DWORD inputLength,
                 const BYTE* password, DWORD passwordLength)
{
    // Output must hold at least the input's bytes, since the input is copied there before any
    // transform.
    if (!output || !outputLength || *outputLength < inputLength)
        return 0;
    if (inputLength)
        memcpy(output, input, inputLength);

    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    HCRYPTKEY key = 0;
    int result = 0;
    // The byte count is passed in and read back out; *outputLength is updated only on success.
    DWORD length = inputLength;
    if (!::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        LogCryptError(L"CryptAcquireContext", ::GetLastError());
    } else if (!::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        LogCryptError(L"CryptCreateHash", ::GetLastError());
    } else if (!::CryptHashData(hash, password, passwordLength, 0)) {
        LogCryptError(L"CryptHashData", ::GetLastError());
    } else if (!::CryptDeriveKey(provider, CALG_RC4, hash, kRc4KeyFlags, &key)) {
        LogCryptError(L"CryptDeriveKey", ::GetLastError());
    } else if (encrypt && !::CryptEncrypt(key, 0, TRUE, 0, output, &length, *outputLength)) {
        LogCryptError(L"CryptEncrypt", ::GetLastError());
    } else if (!encrypt && !::CryptDecrypt(key, 0, TRUE, 0, output, &length)) {
        LogCryptError(L"CryptDecrypt", ::GetLastError());
    } else {
        *outputLength = length;
        result = 1;
    }
    // Released in the reverse order of creation: key, then hash, then provider.
    if (key)
        ::CryptDestroyKey(key);
    if (hash)
        ::CryptDestroyHash(hash);
    if (provider)
        ::CryptReleaseContext(provider, 0);
    return result;
}

// First asks for the converted byte count, then converts into a string of exactly that size; a
// failed size query gives an empty string.
std::string ToAnsi(const CString& text)
{
    if (text.IsEmpty())
        return std::string();
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

// Converts the same two-pass way, and writes the text through GetBuffer and ReleaseBuffer with the
// exact count of UTF-16 units.
CString FromAnsi(const char* bytes, int length)
{
    CString text;
    if (length <= 0)
        return text;
    const int units = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, length, nullptr, 0);
    if (units > 0) {
        ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, length, text.GetBuffer(units), units);
        text.ReleaseBuffer(units);
    }
    return text;
}

int HexDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}
}  // namespace

int Rc4EncryptBuffer(BYTE* output, DWORD* outputLength, const BYTE* input, DWORD inputLength,
                     const BYTE* password, DWORD passwordLength)
{
    return Rc4Transform(true, output, outputLength, input, inputLength, password, passwordLength);
}

int Rc4DecryptBuffer(BYTE* output, DWORD* outputLength, const BYTE* input, DWORD inputLength,
                     const BYTE* password, DWORD passwordLength)
{
    return Rc4Transform(false, output, outputLength, input, inputLength, password, passwordLength);
}

// Keeps a pending high digit until its partner arrives. For example, "4a-1" gives one byte, 0x4A:
// the "-" is skipped and the lone "1" is dropped. A null hex gives 0 bytes but still writes the
// terminator.
int HexToBytes(const char* hex, BYTE* output)
{
    int count = 0;
    int high = -1;
    for (const char* p = hex; p && *p; ++p) {
        const int digit = HexDigitValue(*p);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            output[count++] = static_cast<BYTE>(high << 4 | digit);
            high = -1;
        }
    }
    // The zero after the bytes lets output be read as a C string; this is why the caller needs one
    // byte more than the byte count.
    output[count] = 0;
    return count;
}

CString EncryptToHex(const CString& text, const CString& password)
{
    CString result;
    const std::string plain = ToAnsi(text);
    const std::string key = ToAnsi(password);
    // The buffer is the plain size plus 4096 bytes, and that whole size goes to CryptEncrypt as
    // its capacity.
    std::vector<BYTE> buffer(plain.size() + 4096);
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!Rc4EncryptBuffer(buffer.data(), &length, reinterpret_cast<const BYTE*>(plain.data()),
                          static_cast<DWORD>(plain.size()), reinterpret_cast<const BYTE*>(key.data()),
                          static_cast<DWORD>(key.size())))
        return result;
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    // Each byte becomes two upper-case digits, high nibble first; for example, 0x3C becomes "3C".
    wchar_t* out = result.GetBuffer(static_cast<int>(length) * 2);
    for (DWORD i = 0; i < length; ++i) {
        out[2 * i] = kDigits[buffer[i] >> 4];
        out[2 * i + 1] = kDigits[buffer[i] & 0x0F];
    }
    result.ReleaseBuffer(static_cast<int>(length) * 2);
    return result;
}

CString DecryptFromHex(const CString& hex, const CString& password)
{
    CString result;
    const std::string hexBytes = ToAnsi(hex);
    // Half the hex characters plus one is the most HexToBytes can write, terminator included.
    std::vector<BYTE> cipher(hexBytes.size() / 2 + 1);
    const int cipherLength = HexToBytes(hexBytes.c_str(), cipher.data());
    const std::string key = ToAnsi(password);
    // An empty or all-invalid hex gives cipherLength 0, so the decrypt runs over no bytes and the
    // result is empty.
    std::vector<BYTE> buffer(cipherLength + 4096);
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!Rc4DecryptBuffer(buffer.data(), &length, cipher.data(), static_cast<DWORD>(cipherLength),
                          reinterpret_cast<const BYTE*>(key.data()), static_cast<DWORD>(key.size())))
        return result;
    // Read up to the first zero byte, as a C string would be.
    const BYTE* plain = buffer.data();
    DWORD plainLength = 0;
    while (plainLength < length && plain[plainLength])
        ++plainLength;
    return FromAnsi(reinterpret_cast<const char*>(plain), static_cast<int>(plainLength));
}

// Sends the line to the debugger through OutputDebugStringW, with the system's text for the error
// code.
void LogCryptError(LPCWSTR functionName, DWORD errorCode)
{
    const CString line = CString(L"[Crypt] ") + functionName + L": " + SystemErrorText(errorCode) + L"\n";
    ::OutputDebugStringW(line);
}
