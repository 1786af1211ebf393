/*
 * Folder picks an unused name, creates the folder, and removes it with RemoveTree in its
 * destructor. The free functions read and write whole files as raw bytes or as UTF-8 text.
 * Folder::Write and Folder::Read join a name to the folder's path and hand the work to WriteBytes
 * and ReadBytes.
 */
#pragma once
// The tests' one scratch-folder helper: a fresh folder under the temporary folder for one
// test, removed with everything in it at the end; plus small file helpers. Removal is done
// here, not with the code under test.
#include <windows.h>
#include <shlobj.h>
#include <cstdio>
#include <string>
#include <vector>

namespace scratch {

inline std::wstring TempRoot()
{
    wchar_t path[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, path);
    // The returned path ends with a backslash, so Folder appends its name directly.
    return path;
}

inline void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Real subfolders are emptied recursively. A directory reparse point such as a
            // junction is removed itself and not followed, so nothing outside the tree gets
            // deleted.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

class Folder {
public:
    explicit Folder(const wchar_t* tag = L"varnix-test")
    {
        // The counter is shared by every Folder in the process and is incremented atomically, so
        // two folders made in the same tick still get different names. If a name already exists,
        // the loop tries again with the next count, for example "varnix-log-1234-56789-2" after
        // "...-1".
        static LONG counter = 0;
        for (;;) {
            wchar_t name[128];
            _snwprintf(name, 128, L"%ls-%lu-%lu-%ld", tag, ::GetCurrentProcessId(), ::GetTickCount(),
                      ::InterlockedIncrement(&counter));
            m_path = TempRoot() + name;
            if (::CreateDirectoryW(m_path.c_str(), nullptr))
                break;
        }
    }
    ~Folder() { RemoveTree(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::wstring& Path() const { return m_path; }   // no trailing backslash
    // For a folder at C:\T\x, x / L"a.txt" gives C:\T\x\a.txt.
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    std::wstring File(const std::wstring& name) const { return *this / name; }
    bool Write(const std::wstring& name, const std::string& bytes) const;   // below, after WriteBytes
    std::string Read(const std::wstring& name) const;

    // Names directly inside.
    std::vector<std::wstring> Entries() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW entry = {};
        // Names come in enumeration order, not sorted. The list is empty when the folder cannot be
        // listed.
        const HANDLE find = ::FindFirstFileW((m_path + L"\\*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        return names;
    }

private:
    std::wstring m_path;
};

inline bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS replaces any existing file, and sharing 0 keeps other openers out while
    // writing.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // The result is true only when every byte was written.
    return ok && written == bytes.size();
}

inline std::string ReadBytes(const std::wstring& path)
{
    // Sharing write access lets this read a file that another handle still holds open for writing,
    // such as the log.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char piece[4096];
    DWORD read = 0;
    // The file is read in 4096-byte pieces until ReadFile fails or returns 0 at the end. A missing
    // file gives the same empty string as an empty file.
    while (::ReadFile(file, piece, sizeof(piece), &read, nullptr) && read > 0)
        bytes.append(piece, read);
    ::CloseHandle(file);
    return bytes;
}

// A whole file as text, its bytes taken as UTF-8; empty when it can't be read.
inline std::wstring ReadUtf8File(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return text;
}

inline bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    // The text is written without a byte-order mark.
    std::string bytes(length, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr,
                              nullptr);
    return WriteBytes(path, bytes);
}

inline bool Folder::Write(const std::wstring& name, const std::string& bytes) const
{
    return WriteBytes(File(name), bytes);
}

inline std::string Folder::Read(const std::wstring& name) const
{
    return ReadBytes(File(name));
}

// Makes the folder with every missing level; true when it exists afterwards.
inline bool MakeFolder(const std::wstring& path)
{
    const int result = ::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    // Both "already exists" results count as success along with a new folder.
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS;
}

inline bool Exists(const std::wstring& path)
{
    // This is true for files and folders alike.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder that holds the running test program (helper programs are built beside it).
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Unlike TestProgramDir, the result has no trailing backslash.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace scratch
