#pragma once
// Another stick that takes a letter while a job runs, and what the tests look for on it: the
// files it holds must stay its own.
#include <windows.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "controls/MessageBoxAnswers.h"
#include "disk/SimulatedMachine.h"

namespace swappedstick {

// An 8 GB stick, disk 2, its one FAT32 volume under the given letter with its files in folder
// (made here).
inline SimulatedDisk OtherStick(const std::wstring& letter, const std::wstring& folder)
{
    ::CreateDirectoryW(folder.c_str(), nullptr);
    SimulatedDisk disk;
    disk.path = L"\\\\?\\usbstor#disk&ven_other&prod_stick_8g#0202#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    disk.number = 2;
    disk.vendor = "Other";
    disk.product = "Stick 8G";
    disk.busType = 7;
    disk.removable = true;
    disk.sizeBytes = 7633ull << 20;
    disk.signature = 0x5EED0202;
    SimulatedPartition volume;
    volume.number = 1;
    volume.slot = 0;
    volume.mbrType = 0x0C;
    volume.offset = 1ull << 20;
    volume.length = disk.sizeBytes - volume.offset;
    volume.letter = letter;
    volume.folder = folder;
    volume.fileSystem = L"FAT32";
    volume.label = L"OTHER";
    volume.freeMB = 7000;
    disk.partitions.push_back(volume);
    return disk;
}

// The names of everything below a folder (files and folders, relative), sorted as found.
inline void CollectNames(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& names)
{
    WIN32_FIND_DATAW entry = {};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        names.push_back(prefix + name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectNames(folder + L"\\" + name, prefix + name + L"\\", names);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

inline std::vector<std::wstring> NamesBelow(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    CollectNames(folder, L"", names);
    return names;
}

// Answers every box (yes to a question, the first button otherwise) and records it; the change
// runs once, at the first box whose text begins with `at`, before that box is answered.
class AnswersChangingAt {
public:
    AnswersChangingAt(std::wstring at, std::function<void()> change) : m_at(std::move(at)), m_change(std::move(change))
    {
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            std::function<void()> change;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(request);
                if (m_change && std::wstring(request.text.GetString()).compare(0, m_at.size(), m_at) == 0)
                    change.swap(m_change);
            }
            if (change)
                change();
            return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~AnswersChangingAt() { SetMessageBoxResponder(nullptr); }
    AnswersChangingAt(const AnswersChangingAt&) = delete;
    AnswersChangingAt& operator=(const AnswersChangingAt&) = delete;

    std::vector<MessageBoxRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    std::wstring m_at;
    std::function<void()> m_change;
    std::mutex m_lock;
    std::vector<MessageBoxRequest> m_requests;
};

}  // namespace swappedstick
