/*
 * Assembles the resource pack at start-up and serves its entries and OEM values. The base64 pieces
 * are joined into g_resourcePackText, decoded in that string and attached, borrowed, to the app's
 * zip reader. Entries come back as heap copies that the caller frees. The OEM INI entry is parsed
 * with SimpleIni, as UTF-8 or ANSI according to its bytes. The UTF-8 decoder rejects invalid forms
 * so Utf8ToCStringW can fall back to the ANSI code page.
 */
#include "app/pack/ResourcePack.h"
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include "app/crypto/Base64.h"
#include "app/util/FileUtil.h"
#include "app/net/HttpClient.h"
#include "app/MyLog.h"
#include "app/pack/ResourceFile.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"

std::string& BuildResourcePackText()
{
    // Cleared first because JoinResourcePackPieces appends; a second call would otherwise double
    // the text.
    g_resourcePackText.clear();
    JoinResourcePackPieces(g_resourcePackText);
    return g_resourcePackText;
}

void LoadResourcePackAtStartup(CVarnixApp& app)
{
    BuildResourcePackText();
    Base64DecodeString(g_resourcePackText);
    // The pack only borrows the bytes: g_resourcePackText keeps them for the whole run.
    if (!LoadResourcePack(&app.m_resourcePack, g_resourcePackText, L"")) {
        // The program goes on without skins and with the OEM keys' own names.
        g_MyLog.Log(1, L"Resource pack could not be opened (%d bytes after decoding)",
                    static_cast<int>(g_resourcePackText.size()));
        return;
    }
    // A deployment may carry its own CA for HTTPS (the test build carries the test CA).
    int size = 0;
    if (BYTE* pem = app.ReadPackEntry(L"res/cacert.pem", &size)) {
        // The text is built from the reported size, not from a terminator, and the heap copy is
        // freed right after.
        SetHttpTrustedCaPem(std::string(reinterpret_cast<const char*>(pem), size));
        free(pem);
    }
}

BYTE* CVarnixApp::ReadPackEntry(LPCWSTR name, int* size)
{
    if (size)
        *size = 0;
    // The lock guards the reader's shared search state: the wanted name and match mode set here,
    // and m_nLastIndex, which UnzipEntry is given after FindEntry.
    std::lock_guard<std::mutex> lock(m_resourcePack.m_lookupLock);
    m_resourcePack.m_nMatchMode = kMatchEnd;
    m_resourcePack.m_nLastIndex = 0;
    // Cleared before the length check, so a rejected name leaves no earlier name in the buffer.
    wmemset(m_resourcePack.m_szWantedName, 0, kZipNameLength);
    // A name cut to fit the buffer could match an entry it does not name.
    if (!name || wcslen(name) >= static_cast<size_t>(kZipNameLength))
        return nullptr;
    wcscpy(m_resourcePack.m_szWantedName, name);
    ZipItemInfo info;
    if (!m_resourcePack.FindEntry(&info))
        return nullptr;
    BYTE* bytes = static_cast<BYTE*>(m_resourcePack.UnzipEntry(m_resourcePack.m_nLastIndex));
    // The size is reported only together with bytes; the caller releases them with free.
    if (bytes && size)
        *size = info.uncompressedSize;
    return bytes;
}

namespace {

bool StartsWith(const BYTE* bytes, int size, const char* mark, int markLength)
{
    // The size test comes first so memcmp never reads past a short entry.
    return size >= markLength && memcmp(bytes, mark, markLength) == 0;
}

bool IsUtf8OemText(const BYTE* bytes, int size)
{
    // A UTF-16 byte order mark sends the text to the ANSI path; a UTF-8 mark, or bytes that pass
    // IsUtf8Text, select UTF-8.
    if (StartsWith(bytes, size, "\xFF\xFE", 2) || StartsWith(bytes, size, "\xFE\xFF", 2))
        return false;
    if (StartsWith(bytes, size, "\xEF\xBB\xBF", 3))
        return true;
    return IsUtf8Text(bytes, size) != FALSE;
}

}  // namespace

void ReadOemValuesFromText(CVarnixApp& app, const BYTE* bytes, int size)
{
    if (!bytes || size <= 0)
        return;
    // Each key is paired with the member it fills through a pointer to member, so one loop sets
    // all twelve.
    const struct {
        LPCWSTR key;
        CString CVarnixApp::*member;
    } oemValues[] = {
        {L"OemDirName", &CVarnixApp::m_strOemDirName},
        {L"OemPrefix", &CVarnixApp::m_strOemPrefix},
        {L"OemshortPrefix", &CVarnixApp::m_strOemshortPrefix},
        {L"usblablenormal", &CVarnixApp::m_strUsblablenormal},
        {L"usblableshort", &CVarnixApp::m_strUsblableshort},
        {L"faqlink", &CVarnixApp::m_strFaqlink},
        {L"homepagelink", &CVarnixApp::m_strHomepagelink},
        {L"FlagMarkstr", &CVarnixApp::m_strFlagMarkstr},
        {L"PersonalKey", &CVarnixApp::m_strPersonalKey},
        {L"WorldKey", &CVarnixApp::m_strWorldKey},
        {L"Peboottitle", &CVarnixApp::m_strPeboottitle},
        {L"qqinfo", &CVarnixApp::m_strQqinfo},
    };
    CSimpleIniW ini(IsUtf8OemText(bytes, size));
    // A negative result is a SimpleIni error; every member then stays as it was.
    if (ini.LoadData(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)) < 0)
        return;
    for (const auto& value : oemValues) {
        if (const wchar_t* text = ini.GetValue(L"info", value.key, nullptr))
            app.*value.member = text;
    }
}

void ReadOemValues(CVarnixApp& app)
{
    int size = 0;
    BYTE* bytes = app.ReadPackEntry(L"res/oeminfo", &size);
    if (!bytes)
        return;
    ReadOemValuesFromText(app, bytes, size);
    free(bytes);
}

int Utf8ToUtf16(const char* bytes, int count, wchar_t* output, int capacity)
{
    if (count <= 0 || !bytes)
        return 0;
    // A null output gives capacity 0, so the first character returns 0 rather than a needed
    // length.
    if (!output)
        capacity = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    int written = 0;
    for (int i = 0; i < count;) {
        const unsigned lead = in[i];
        int more;
        unsigned long value;
        if (lead < 0x80) {
            more = 0;
            value = lead;
        } else if ((lead & 0xC0) == 0x80 || lead >= 0xF8) {
            return -1;   // a stray continuation byte, or a lead announcing 4 or more
        } else if (lead < 0xE0) {
            if (lead < 0xC2)
                return -1;   // C0 and C1 only start over-long forms
            more = 1;
            value = lead & 0x1F;
        } else if (lead < 0xF0) {
            more = 2;
            value = lead & 0x0F;
        } else {
            more = 3;
            value = lead & 0x07;
        }
        // A sequence cut off by the end of the input is invalid, e.g. a lone 0xC3 as the last
        // byte.
        if (more > count - i - 1)
            return -1;
        for (int k = 1; k <= more; ++k) {
            const unsigned next = in[i + k];
            if ((next & 0xC0) != 0x80)
                return -1;
            // Over-long 3- and 4-byte forms: the lead's payload and the first continuation's
            // leading payload bits are all zero.
            if (k == 1 && value == 0 && ((more == 2 && next < 0xA0) || (more == 3 && next < 0x90)))
                return -1;
            // Example: C3 A9 starts with value 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
            value = (value << 6) | (next & 0x3F);
        }
        // F4 followed by 90 or higher, and leads F5 to F7, build values above this and are
        // refused.
        if (value > 0x10FFFF)
            return -1;
        const int units = value < 0x10000 ? 1 : 2;
        if (written + units > capacity)
            return written;
        if (units == 1) {
            output[written++] = static_cast<wchar_t>(value);
        } else {
            // Example: U+1F600 becomes 0xF600, giving the high unit 0xD83D and the low unit
            // 0xDE00.
            value -= 0x10000;
            output[written++] = static_cast<wchar_t>(0xD800 | (value >> 10));
            output[written++] = static_cast<wchar_t>(0xDC00 | (value & 0x3FF));
        }
        i += more + 1;
    }
    return written;
}

CStringW Utf8ToCStringW(const CStringA& text)
{
    const int length = text.GetLength();
    CStringW result;
    if (length > 0) {
        // length units suffice: each UTF-8 sequence has at least as many bytes as the UTF-16 units
        // it yields.
        const int units = Utf8ToUtf16(text.GetString(), length, result.GetBuffer(length), length);
        result.ReleaseBuffer(units > 0 ? units : 0);
        if (units > 0)
            return result;
    }
    // Reached with empty text or with -1 from invalid UTF-8; this call only sizes the result, and
    // zero gives an empty string.
    const int units = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), length, nullptr, 0);
    if (units <= 0)
        return CStringW();
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), length, result.GetBuffer(units), units);
    result.ReleaseBuffer(units);
    return result;
}
