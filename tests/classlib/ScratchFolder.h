/*
 * Creates a uniquely named folder under the temporary path when constructed, and deletes it with
 * all its contents when destroyed. File joins a name onto that folder, and Write and Read move raw
 * bytes into and out of files there. Copying is deleted, so the one object that made the folder is
 * the one that removes it.
 */
#pragma once
// A fresh folder under the temporary folder for one test, removed with everything in it.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "classlib/CString.h"

class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int serial = 0;
        // GetTempPathW's result ends in a backslash, so none is added here. For example, C:\Temp\,
        // process 1234, tick 5000 and the first object give C:\Temp\classlib-test-1234-5000-1. The
        // static serial keeps apart two folders made by one process in the same tick.
        m_path.Format(L"%sclasslib-test-%lu-%lu-%d", temp, GetCurrentProcessId(), GetTickCount(), ++serial);
        CreateDirectoryW(m_path, nullptr);
    }
    ~ScratchFolder()
    {
        // SHFileOperation wants a list ending in two terminators.
        std::wstring from(m_path.GetString());
        // This terminator and the one c_str keeps give the double ending, so pFrom names just this
        // folder.
        from.push_back(L'\0');
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_NO_UI;
        SHFileOperationW(&operation);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const CString& Path() const { return m_path; }
    CString File(const wchar_t* name) const { return m_path + L"\\" + name; }

    // Writes the bytes as they are; a test fixture, not the code under test.
    void Write(const wchar_t* name, const std::string& bytes) const
    {
        HANDLE file = CreateFileW(File(name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string Read(const wchar_t* name) const
    {
        HANDLE file = CreateFileW(File(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        // A failed open, a failed read or a zero-byte read at end of file stops the loop, so a
        // missing file reads as an empty string.
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return bytes;
    }

private:
    CString m_path;
};
