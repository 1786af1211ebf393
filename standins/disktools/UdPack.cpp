#include "standins/disktools/UdPack.h"
#include <windows.h>
#include "app/pack/ZipReader.h"
#include "standins/disktools/StickMachine.h"

namespace {
// Bytes are appended, not replaced; an empty file still returns true, and ReadUdPack then rejects
// it through its own empty check.
bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);
    return true;
}

std::wstring WindowsPath(std::wstring name)
{
    for (wchar_t& c : name) {
        if (c == L'/')
            c = L'\\';
    }
    return name;
}
}  // namespace

bool ReadUdPack(const std::wstring& path, std::vector<UdPackMember>& members)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty())
        return false;
    ZipHandle* zip = ZipOpenFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    if (!zip)
        return false;
    ZipItemInfo summary = {};
    // The summary item's index field is the number of items the loop visits; an item that cannot
    // be read or unpacked ends the walk and makes the result false, while members gathered before
    // it stay in members.
    bool complete = ZipGetItem(zip, kZipSummaryIndex, &summary) == kZipOk;
    for (int index = 0; complete && index < summary.index; ++index) {
        ZipItemInfo item = {};
        complete = ZipGetItem(zip, index, &item) == kZipOk;
        if (!complete)
            break;
        UdPackMember member;
        member.name = item.name;
        for (wchar_t& c : member.name) {
            if (c == L'\\')
                c = L'/';
        }
        member.folder = (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!member.folder && item.uncompressedSize > 0) {
            member.bytes.resize(item.uncompressedSize);
            complete = ZipUnzipItem(zip, index, &member.bytes[0], item.uncompressedSize) == kZipOk;
        }
        // A name stored as "boot/grub/" becomes "boot/grub" marked as a folder, so matching and
        // writing never see a trailing slash.
        while (!member.name.empty() && member.name.back() == L'/') {
            member.name.pop_back();
            member.folder = true;
        }
        if (!member.name.empty())
            members.push_back(member);
    }
    ZipClose(zip);
    return complete;
}

bool WriteUdPackMember(const UdPackMember& member, const std::wstring& folder)
{
    const std::wstring name = WindowsPath(member.name);
    // Wrapping the name in backslashes lets one search catch ".." at either end or in the middle:
    // "boot/../x" becomes "\boot\..\x\" and is refused, as are rooted names and any with a drive
    // colon.
    if (name.empty() || name[0] == L'\\' || name.find(L':') != std::wstring::npos ||
        (L"\\" + name + L"\\").find(L"\\..\\") != std::wstring::npos)
        return false;
    const std::wstring path = folder + L"\\" + name;
    if (member.folder)
        return CreateFolderPath(path);
    if (!CreateFolderPath(path.substr(0, path.find_last_of(L'\\'))))
        return false;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool complete = member.bytes.empty() ||
                          (::WriteFile(file, member.bytes.data(), static_cast<DWORD>(member.bytes.size()), &written,
                                       nullptr) && written == member.bytes.size());
    ::CloseHandle(file);
    return complete;
}

bool MemberMatches(const UdPackMember& member, const std::wstring& pattern)
{
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, L"/*") == 0) {
        const std::wstring prefix = pattern.substr(0, pattern.size() - 1);   // "boot/"
        return member.name.size() > prefix.size() && _wcsnicmp(member.name.c_str(), prefix.c_str(), prefix.size()) == 0;
    }
    return _wcsicmp(member.name.c_str(), pattern.c_str()) == 0;
}
