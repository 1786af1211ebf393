#pragma once
// The built-in server addresses are kept enciphered: lists of decimal 32-bit words, XXTEA
// under the MD5 digest of the resource pack's bytes, one UTF-16 code unit per word.
#include <windows.h>
#include <vector>
#include "classlib/CString.h"

class CTeaCipher {
public:
    enum { ModeTea = 0, ModeXtea = 1, ModeXxtea = 2 };

    // The key is the raw MD5 digest of the key source, read as four little-endian words.
    CTeaCipher(const void* keySource, int keySourceLength);
    ~CTeaCipher();
    CTeaCipher(const CTeaCipher&) = delete;
    CTeaCipher& operator=(const CTeaCipher&) = delete;

    // Reads "n1, n2, ..." into words; stops at an empty field or at a number that reads as 0 or
    // 4294967295 (none, zero, or too large), keeping the words before it.
    void SetNumberList(LPCWSTR text);
    // One UTF-16 code unit (the low 16 bits) per deciphered word; empty when there are no words.
    void Decipher(CString& result);
    // The published XXTEA decode of words in place.
    void DecipherXxtea();

    int mode = ModeXxtea;
    DWORD delta = 0x9E3779B9;
    DWORD key[4] = {};
    std::vector<DWORD> words;
};

// Field `field` of text split at separator (empty when there are fewer fields); returns its length.
int ExtractSubString(CString& result, LPCWSTR text, int field, wchar_t separator);
CString GetSubString(LPCWSTR text, int field, wchar_t separator);
