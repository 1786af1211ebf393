// CIni: private-profile reading and writing, plain or fully encrypted.
#include "app/config/Ini.h"
#include <shlwapi.h>
#include <cstdlib>
#include <cwctype>
#include <cstdio>
#include <memory>
#include <string>
#include "app/MyLog.h"
#include "app/config/Utf8IniText.h"
#include "app/pack/ResourcePack.h"

namespace {
const int kProfileBufferUnits = 1024;

// The full path of the running executable, at most MAX_PATH characters.
CString ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The program's drive and folder with the trailing backslash.
CString ModuleFolder()
{
    const CString module = ModulePath();
    // Keeps everything before the file name, so "C:\App\prog.exe" gives "C:\App\".
    return module.Left(static_cast<int>(::PathFindFileNameW(module) - module.GetString()));
}

// A value that filled the read buffer was cut: say so, since what follows reads a shorter text.
void LogCutValue(LPCWSTR section, LPCWSTR key)
{
    g_MyLog.Log(1, L"INI: [%s] %s is longer than %d characters and was cut", section ? section : L"",
                key ? key : L"", kProfileBufferUnits - 1);
}

bool HasDriveLetter(LPCWSTR path)
{
    return path && iswalpha(path[0]) && path[1] == L':';
}
}  // namespace

CIni::CIni(LPCWSTR path)
{
    // m_strSection starts as the program's base name and is stored unencrypted, since no password
    // is set yet.
    m_strPath = (path && *path) ? ResolvePath(path) : GetDefaultPath();
    m_strSection = GetAppName();
    m_strStoredSection = m_strSection;
}

CIni::CIni(const CIni& other)
{
    *this = other;
}

CIni& CIni::operator=(const CIni& other)
{
    if (this == &other)
        return *this;
    // The copy constructor reaches here with default-initialised members. The UTF-8 text pointer
    // is shared, not reloaded, so a copy reads the same cached file until it goes stale.
    memcpy(m_szReadBuffer, other.m_szReadBuffer, sizeof(m_szReadBuffer));
    m_strPath = other.m_strPath;
    m_strStoredSection = other.m_strStoredSection;
    m_strSection = other.m_strSection;
    m_strPassword = other.m_strPassword;
    m_bEncrypted = other.m_bEncrypted;
    m_bUtf8 = other.m_bUtf8;
    m_pUtf8Text = other.m_pUtf8Text;
    FillEmptyFields();
    return *this;
}

CIni::~CIni() = default;

// Stray characters and an odd last digit are skipped when decrypting; say so, since the text
// that comes out is then not what the writer encrypted.
void CIni::CheckHex(const CString& raw, LPCWSTR key) const
{
    int digits = 0;
    bool clean = true;
    for (int i = 0; i < raw.GetLength(); ++i) {
        // Only ASCII hex digits count; anything else, including wide characters at or above 0x80,
        // marks the text as unclean.
        if (iswxdigit(raw[i]) && raw[i] < 0x80)
            ++digits;
        else
            clean = false;
    }
    if (!clean || digits % 2 != 0)
        g_MyLog.Log(1, L"INI: [%s] %s is not clean hex (%d digits)", (LPCWSTR)m_strSection, key, digits);
}

void CIni::FillEmptyFields()
{
    // Fills what an empty source left empty, so a copy always has a path and a stored section.
    if (m_strPath.IsEmpty())
        m_strPath = GetDefaultPath();
    if (m_strStoredSection.IsEmpty())
        m_strStoredSection = GetAppName();
}

void CIni::SetPassword(LPCWSTR password)
{
    if (!password || !*password)
        return;
    m_strPassword = password;
    m_bEncrypted = TRUE;
}

void CIni::SetSection(LPCWSTR section)
{
    m_strSection = section;
    // The plain name stays in m_strSection for log messages; every read and write goes through
    // m_strStoredSection.
    m_strStoredSection = m_bEncrypted ? EncryptToHex(m_strSection, m_strPassword) : m_strSection;
}

CString CIni::GetString(LPCWSTR key, LPCWSTR defaultValue)
{
    if (!m_bEncrypted)
        return m_bUtf8 ? ReadRawStringUtf8(key, defaultValue) : ReadRawString(key, defaultValue);

    // In the encrypted layout the key is stored encrypted too. It is read with an empty default so
    // that a missing key can be told apart, and the caller's default is then returned as is, not
    // decrypted.
    const CString storedKey = EncryptToHex(key, m_strPassword);
    const CString raw = m_bUtf8 ? ReadRawStringUtf8(storedKey, L"") : ReadRawString(storedKey, L"");
    if (raw.IsEmpty())
        return defaultValue;
    CheckHex(raw, key);
    const CString plain = DecryptFromHex(raw, m_strPassword);
    // A value that decrypts to nothing also gives the default.
    return plain.IsEmpty() ? CString(defaultValue) : plain;
}

int CIni::GetInt(LPCWSTR key, int defaultValue)
{
    wchar_t defaultText[MAX_PATH];
    // The default goes in as text, so a missing key comes back through _wtoi: 5 becomes "5" and
    // then 5 again.
    _snwprintf(defaultText, MAX_PATH - 1, L"%d", defaultValue);
    defaultText[MAX_PATH - 1] = 0;
    if (!m_bEncrypted)
        return _wtoi(ReadToBuffer(key, defaultText));

    const CString raw = ReadRawString(EncryptToHex(key, m_strPassword), L"");
    if (raw.IsEmpty())
        return defaultValue;
    CheckHex(raw, key);
    const CString plain = DecryptFromHex(raw, m_strPassword);
    if (plain.IsEmpty())
        return defaultValue;
    // The decrypted text passes through the read buffer, cut to 1024 characters, before
    // conversion.
    wcsncpy(m_szReadBuffer, plain, ReadBufferSize - 1);
    m_szReadBuffer[ReadBufferSize - 1] = 0;
    return _wtoi(m_szReadBuffer);
}

BOOL CIni::WriteString(LPCWSTR key, LPCWSTR value)
{
    return ::WritePrivateProfileStringW(m_strStoredSection, key, value, m_strPath);
}

CString CIni::ReadRawString(LPCWSTR key, LPCWSTR defaultValue)
{
    return ReadProfileString(m_strStoredSection, key, defaultValue ? defaultValue : L"", m_strPath);
}

CString CIni::ReadRawStringUtf8(LPCWSTR key, LPCWSTR defaultValue)
{
    // The cached text is loaded on first use and again whenever IsStale reports the file changed;
    // copies made earlier keep their own pointer to the old text.
    if (!m_pUtf8Text || m_pUtf8Text->IsStale(m_strPath)) {
        auto text = std::make_shared<Utf8IniText>();
        text->Load(m_strPath);
        m_pUtf8Text = text;
    }
    std::string bytes;
    if (!m_pUtf8Text->Find(m_strStoredSection, key, bytes))
        return defaultValue ? defaultValue : L"";
    CString value;
    // A size-only conversion with MB_ERR_INVALID_CHARS returns 0 for invalid UTF-8, which selects
    // the ANSI fallback; empty bytes skip the check and give an empty value.
    if (!bytes.empty() && ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) == 0) {
        g_MyLog.Log(1, L"INI: [%s] %s is not UTF-8; read in the ANSI code page", (LPCWSTR)m_strSection, key);
        value = CString(CStringA(bytes.data(), static_cast<int>(bytes.size())));
    } else {
        value = Utf8ToCStringW(CStringA(bytes.data(), static_cast<int>(bytes.size())));
    }
    // The same limit as the profile functions' reads, so a file reads alike in either form.
    if (value.GetLength() > kProfileBufferUnits - 1) {
        LogCutValue(m_strSection, key);
        value = value.Left(kProfileBufferUnits - 1);
    }
    return value;
}

LPCWSTR CIni::ReadToBuffer(LPCWSTR key, LPCWSTR defaultValue)
{
    const CString value = ReadProfileString(m_strStoredSection, key, defaultValue, m_strPath);
    // The returned pointer is this object's own buffer, valid until the next read through the same
    // object.
    wcsncpy(m_szReadBuffer, value, ReadBufferSize - 1);
    m_szReadBuffer[ReadBufferSize - 1] = 0;
    return m_szReadBuffer;
}

CString CIni::ReadProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR path)
{
    wchar_t value[kProfileBufferUnits] = {};
    const DWORD length = ::GetPrivateProfileStringW(section, key, defaultValue, value, kProfileBufferUnits, path);
    // GetPrivateProfileStringW returns the buffer size less one when it cuts, so 1023 or more is
    // taken as a cut; a value of exactly 1023 characters is logged as well.
    if (length >= kProfileBufferUnits - 1)
        LogCutValue(section, key);
    return value;
}

CString CIni::ResolvePath(LPCWSTR path)
{
    if (HasDriveLetter(path))
        return path;
    return ModuleFolder() + path;
}

CString CIni::GetDefaultPath()
{
    const CString module = ModulePath();
    const CString name = ::PathFindFileNameW(module);
    const int dot = name.ReverseFind(L'.');
    // Only the last dot is dropped: "C:\App\prog.v2.exe" gives "C:\App\prog.v2.ini", and a name
    // without a dot simply gets ".ini" appended.
    return ModuleFolder() + (dot >= 0 ? name.Left(dot) : name) + L".ini";
}

CString CIni::GetAppName()
{
    const CString name = ::PathFindFileNameW(ModulePath());
    const int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}
