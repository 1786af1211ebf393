#pragma once
// One INI file read and written through the platform's private-profile functions. With a
// password the file is read in its fully encrypted layout (section, key and value in the
// encrypted text form of IniCrypt.h); files with plain names and encrypted values are written
// by passing EncryptToHex results to WriteString.
#include <windows.h>
#include <memory>
#include "classlib/CString.h"
#include "app/crypto/IniCrypt.h"

class Utf8IniText;

class CIni {
public:
    // An empty path means GetDefaultPath(); a path without a drive is resolved by ResolvePath.
    explicit CIni(LPCWSTR path = nullptr);
    CIni(const CIni& other);
    CIni& operator=(const CIni& other);
    virtual ~CIni();

    // Call before SetSection: a section set earlier keeps its plain stored name.
    void SetPassword(LPCWSTR password);
    void SetSection(LPCWSTR section);

    CString GetString(LPCWSTR key, LPCWSTR defaultValue);
    // A value that is not a number gives 0; a missing key gives defaultValue.
    int GetInt(LPCWSTR key, int defaultValue);
    // Writes the value as given (nothing is encrypted) under the stored section.
    BOOL WriteString(LPCWSTR key, LPCWSTR value);

    CString ReadRawString(LPCWSTR key, LPCWSTR defaultValue);
    // For UTF-8 files, read by the program itself (the profile functions would pass the bytes
    // through the ANSI code page): decoded as UTF-8, or in the ANSI code page when invalid.
    CString ReadRawStringUtf8(LPCWSTR key, LPCWSTR defaultValue);
    LPCWSTR ReadToBuffer(LPCWSTR key, LPCWSTR defaultValue);

    const CString& GetPath() const { return m_strPath; }
    const CString& GetSection() const { return m_strSection; }
    // The section name as it stands in the file (encrypted when the object is).
    const CString& GetStoredSection() const { return m_strStoredSection; }
    BOOL IsEncrypted() const { return m_bEncrypted; }

    // Values longer than 1023 characters are cut.
    static CString ReadProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR path);
    // A path with a drive letter stays; anything else gets the program's drive and folder in front.
    static CString ResolvePath(LPCWSTR path);
    // The program's folder, its base name and ".ini".
    static CString GetDefaultPath();
    // The program's base name (the class library keeps no application title).
    static CString GetAppName();

    // Set by the owner before reading a file that is UTF-8 (with or without a byte-order mark).
    BOOL m_bUtf8 = FALSE;

private:
    enum { ReadBufferSize = 1025 };
    void FillEmptyFields();
    void CheckHex(const CString& raw, LPCWSTR key) const;

    wchar_t m_szReadBuffer[ReadBufferSize] = {};
    CString m_strPath;
    CString m_strStoredSection;
    CString m_strSection;
    CString m_strPassword;
    BOOL m_bEncrypted = FALSE;
    // The UTF-8 file as last read; shared by copies, reread when the file changes.
    std::shared_ptr<Utf8IniText> m_pUtf8Text;
};
