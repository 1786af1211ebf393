// CIni: private-profile reading and writing, plain or fully encrypted.
#include "app/config/Ini.h"
#include <shlwapi.h>
#include <cstdlib>
#include <cwctype>
#include <cstdio>
#include <string>
#include "app/MyLog.h"
#include "app/pack/ResourcePack.h"

namespace {
const int kProfileBufferUnits = 1024;

std::string ToThreadAnsi(LPCWSTR text)
{
    if (!text || !*text)
        return std::string();
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 1, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &bytes[0], length, nullptr, nullptr);
    bytes.resize(strlen(bytes.c_str()));
    return bytes;
}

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
    memcpy(m_szReadBuffer, other.m_szReadBuffer, sizeof(m_szReadBuffer));
    m_strPath = other.m_strPath;
    m_strStoredSection = other.m_strStoredSection;
    m_strSection = other.m_strSection;
    m_strPassword = other.m_strPassword;
    m_bEncrypted = other.m_bEncrypted;
    m_bUtf8 = other.m_bUtf8;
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
    m_strStoredSection = m_bEncrypted ? EncryptToHex(m_strSection, m_strPassword) : m_strSection;
}

CString CIni::GetString(LPCWSTR key, LPCWSTR defaultValue)
{
    if (!m_bEncrypted)
        return m_bUtf8 ? ReadRawStringUtf8(key, defaultValue) : ReadRawString(key, defaultValue);

    const CString storedKey = EncryptToHex(key, m_strPassword);
    const CString raw = m_bUtf8 ? ReadRawStringUtf8(storedKey, L"") : ReadRawString(storedKey, L"");
    if (raw.IsEmpty())
        return defaultValue;
    CheckHex(raw, key);
    const CString plain = DecryptFromHex(raw, m_strPassword);
    return plain.IsEmpty() ? CString(defaultValue) : plain;
}

int CIni::GetInt(LPCWSTR key, int defaultValue)
{
    wchar_t defaultText[MAX_PATH];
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
    const std::string path = ToThreadAnsi(m_strPath);
    const std::string section = ToThreadAnsi(m_strStoredSection);
    const std::string keyBytes = ToThreadAnsi(key);
    const std::string defaultBytes = ToThreadAnsi(defaultValue);
    char value[kProfileBufferUnits] = {};
    const DWORD length = ::GetPrivateProfileStringA(section.c_str(), keyBytes.c_str(), defaultBytes.c_str(), value,
                                                   kProfileBufferUnits, path.c_str());
    if (length >= kProfileBufferUnits - 1)
        LogCutValue(m_strSection, key);
    // The default went through the code page only to be handed to the A function: give it back
    // as it was, since characters outside the code page would have become '?'.
    if (defaultValue && defaultBytes == value)
        return defaultValue;
    if (length > 0 && ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value, static_cast<int>(length), nullptr, 0) == 0)
        g_MyLog.Log(1, L"INI: [%s] %s is not UTF-8; read in the ANSI code page", (LPCWSTR)m_strSection, key);
    return Utf8ToCStringW(CStringA(value, static_cast<int>(length)));
}

LPCWSTR CIni::ReadToBuffer(LPCWSTR key, LPCWSTR defaultValue)
{
    const CString value = ReadProfileString(m_strStoredSection, key, defaultValue, m_strPath);
    wcsncpy(m_szReadBuffer, value, ReadBufferSize - 1);
    m_szReadBuffer[ReadBufferSize - 1] = 0;
    return m_szReadBuffer;
}

CString CIni::ReadProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR path)
{
    wchar_t value[kProfileBufferUnits] = {};
    const DWORD length = ::GetPrivateProfileStringW(section, key, defaultValue, value, kProfileBufferUnits, path);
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
    return ModuleFolder() + (dot >= 0 ? name.Left(dot) : name) + L".ini";
}

CString CIni::GetAppName()
{
    const CString name = ::PathFindFileNameW(ModulePath());
    const int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}
