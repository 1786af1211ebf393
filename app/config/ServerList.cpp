// Deciphering the built-in server addresses.
#include "app/config/ServerList.h"
#include <cwchar>
#include "app/crypto/Md5Hash.h"
#include "app/VarnixApp.h"

// Each key word is built byte by byte from the digest, so the key does not depend on the host's
// byte order.
CTeaCipher::CTeaCipher(const void* keySource, int keySourceLength)
{
    Md5Context context;
    Md5Init(context);
    // A null source or a non-positive length still yields a key: the digest of no bytes.
    if (keySource && keySourceLength > 0)
        Md5Update(context, keySource, static_cast<size_t>(keySourceLength));
    Md5Final(context);
    for (int i = 0; i < 4; ++i) {
        const BYTE* p = context.digest + 4 * i;
        key[i] = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
    }
}

CTeaCipher::~CTeaCipher() = default;

void CTeaCipher::SetNumberList(LPCWSTR text)
{
    words.clear();
    if (!text || !*text)
        return;
    // The loop ends only through a return. A field past the last one comes back empty, so "12, ,7"
    // gives just [12].
    for (int i = 0;; ++i) {
        CString field = GetSubString(text, i, L',');
        field.Trim();
        if (field.IsEmpty())
            return;
        // wcstoul gives ULONG_MAX for a number too large and for "-1": both end the list.
        const unsigned long value = wcstoul(field, nullptr, 10);
        // Text that is not a number also reads as 0, so a stray word such as "x" ends the list.
        if (value == 0 || value == 0xFFFFFFFFul)
            return;
        words.push_back(static_cast<DWORD>(value));
    }
}

void CTeaCipher::Decipher(CString& result)
{
    result.Empty();
    if (words.empty())
        return;
    // Words are replaced in place, so each call needs a fresh SetNumberList, or it deciphers the
    // words a second time.
    DecipherXxtea();
    for (DWORD word : words)
        result.AppendChar(static_cast<wchar_t>(word & 0xFFFF));
}

void CTeaCipher::DecipherXxtea()
{
    // Works on a copy and writes all words back only at the end.
    std::vector<DWORD> v = words;
    const DWORD n = static_cast<DWORD>(v.size());
    if (n == 0)
        return;
    // With 4 words this gives 6 + 13 = 19 rounds, and with 1 word it gives 58.
    const DWORD rounds = 6 + 52 / n;
    DWORD sum = rounds * delta;
    DWORD y = v[0];
    DWORD z = 0;
    auto mx = [&](DWORD p, DWORD e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    // Delta is odd, so sum reaches 0 after exactly `rounds` subtractions and never sooner.
    while (sum != 0) {
        const DWORD e = (sum >> 2) & 3;
        // Runs from the last word down to index 1; word 0 is done afterwards with the last word as
        // z, closing the ring.
        for (DWORD p = n - 1; p > 0; --p) {
            z = v[p - 1];
            v[p] -= mx(p, e);
            y = v[p];
        }
        z = v[n - 1];
        v[0] -= mx(0, e);
        y = v[0];
        sum -= delta;
    }
    words = v;
}

int ExtractSubString(CString& result, LPCWSTR text, int field, wchar_t separator)
{
    result.Empty();
    if (!text || field < 0)
        return 0;
    const wchar_t* start = text;
    // For "a,b,c", field 2 skips two separators and yields "c" with length 1, while field 3 finds
    // no third separator and returns 0.
    for (int i = 0; i < field; ++i) {
        start = wcschr(start, separator);
        if (!start)
            return 0;
        ++start;
    }
    const wchar_t* end = wcschr(start, separator);
    const int length = end ? static_cast<int>(end - start) : static_cast<int>(wcslen(start));
    result.SetString(start, length);
    return length;
}

CString GetSubString(LPCWSTR text, int field, wchar_t separator)
{
    CString result;
    ExtractSubString(result, text, field, separator);
    return result;
}

void CVarnixApp::DecipherServerList()
{
    // The entries are overwritten by their plain text, so a second pass would garble them; the
    // flag is set before the work.
    if (m_bServerListDeciphered)
        return;
    m_bServerListDeciphered = TRUE;
    CTeaCipher cipher(m_resourcePack.Data(), m_resourcePack.Size());
    for (INT_PTR i = 0; i < m_arrServerList.GetSize(); ++i) {
        cipher.SetNumberList(m_arrServerList[i]);
        cipher.Decipher(m_arrServerList[i]);
    }
}
