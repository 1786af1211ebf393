#pragma once
// Reading the INI files that the program writes, through the platform's own profile functions,
// as the program and the installer in WinPE read them.
#include <windows.h>
#include <string>
#include <vector>

namespace testini {

// The value of a key, or empty; values up to 2047 characters.
inline std::wstring IniValue(const std::wstring& path, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[2048] = {};
    ::GetPrivateProfileStringW(section, key, L"", value, 2048, path.c_str());
    return value;
}

// The key names of a section in the order the file holds them.
inline std::vector<std::wstring> KeyOrder(const std::wstring& path, const wchar_t* section)
{
    std::vector<wchar_t> names(4096);
    const DWORD length = ::GetPrivateProfileStringW(section, nullptr, L"", names.data(),
                                                    static_cast<DWORD>(names.size()), path.c_str());
    std::vector<std::wstring> keys;
    for (DWORD at = 0; at < length && names[at];) {
        keys.emplace_back(&names[at]);
        at += static_cast<DWORD>(keys.back().size()) + 1;
    }
    return keys;
}

}  // namespace testini
