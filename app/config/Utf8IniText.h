#pragma once
// A UTF-8 INI file read by the program itself. The ANSI private-profile functions pass every
// byte through the ANSI code page: under code page 936 a UTF-8 sequence such as E4 BD 8D is
// no valid GBK text and comes back broken. The W functions read a file without a byte-order
// mark in that code page too. So a UTF-8 file is looked up here, by the private-profile rules:
// names compared without case and trimmed, the first section and the first key of a name win,
// a value trimmed and freed of one pair of enclosing quotes.
#include <windows.h>
#include <string>
#include <vector>
#include "classlib/CString.h"

class Utf8IniText {
public:
    // Reads the whole file; false when it cannot be read.
    bool Load(LPCWSTR path);
    // True when the file on disk is no longer the one loaded (written since, or gone).
    bool IsStale(LPCWSTR path) const;
    // The value's bytes as they stand in the file; false when the section or key is absent.
    bool Find(LPCWSTR section, LPCWSTR key, std::string& value) const;

private:
    struct Entry {
        CString key;
        std::string value;
    };
    struct Section {
        CString name;
        std::vector<Entry> entries;
    };
    void Parse(const std::string& bytes);

    std::vector<Section> m_sections;
    WIN32_FILE_ATTRIBUTE_DATA m_stamp = {};
};
