// Reading and writing the stand-in's text store.
#include "standins/bcdedit/BcdStore.h"
#include <windows.h>
#include <cwctype>

namespace {
// Empty text gives length 0, and the conversion call is skipped because an empty string has no
// buffer to write into.
std::string ToUtf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(length, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], length, nullptr, nullptr);
    return result;
}

std::wstring FromUtf8(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], length);
    return result;
}
}  // namespace

// Identifiers compare ignoring case through _wcsicmp, so "{BootMgr}" equals "{bootmgr}".
bool SameId(const std::wstring& first, const std::wstring& second)
{
    return _wcsicmp(first.c_str(), second.c_str()) == 0;
}

// Returns the first element whose name matches ignoring case, or null.
const std::wstring* BcdObject::Find(const std::wstring& name) const
{
    for (const auto& element : elements) {
        if (_wcsicmp(element.first.c_str(), name.c_str()) == 0)
            return &element.second;
    }
    return nullptr;
}

// An existing element is replaced in place and keeps its position; a new name is appended. That is
// why a description set first stays first.
void BcdObject::Set(const std::wstring& name, const std::wstring& value)
{
    for (auto& element : elements) {
        if (_wcsicmp(element.first.c_str(), name.c_str()) == 0) {
            element.second = value;
            return;
        }
    }
    elements.emplace_back(name, value);
}

// The whole file is read in 4096-byte chunks before parsing; a read error simply ends the loop
// with what was read so far.
bool BcdStore::Load(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);

    const std::wstring text = FromUtf8(bytes);
    m_objects.clear();
    size_t start = 0;
    bool header = false;
    // Lines may end in LF or CRLF, and blank lines are skipped anywhere.
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.empty())
            continue;
        // The first non-blank line must be exactly "bcdstore 1".
        if (!header) {
            if (line != L"bcdstore 1")
                return false;
            header = true;
        } else if (line.compare(0, 7, L"object ") == 0) {
            BcdObject object;
            object.id = line.substr(7);
            m_objects.push_back(object);
        } else {
            // Any other line is name=value for the latest object; a line without '=' or before any
            // object fails the load. The split is at the first '=', so a value may itself contain
            // '='.
            const size_t equals = line.find(L'=');
            if (equals == std::wstring::npos || m_objects.empty())
                return false;
            const std::wstring name = line.substr(0, equals);
            if (name == L"type")
                m_objects.back().type = line.substr(equals + 1);
            else
                m_objects.back().elements.emplace_back(name, line.substr(equals + 1));
        }
    }
    // A file that is empty or only blank lines has no header and is refused.
    return header;
}

// A type line is always written, even when empty, and elements keep their order, so Load reads
// back the same objects. CREATE_ALWAYS replaces any existing file.
bool BcdStore::Save(const std::wstring& path) const
{
    std::wstring text = L"bcdstore 1\r\n";
    for (const BcdObject& object : m_objects) {
        text += L"object " + object.id + L"\r\n";
        text += L"type=" + object.type + L"\r\n";
        for (const auto& element : object.elements)
            text += element.first + L"=" + element.second + L"\r\n";
    }
    const std::string bytes = ToUtf8(text);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // A write that stores fewer bytes than asked counts as a failure.
    return ok && written == bytes.size();
}

BcdObject* BcdStore::Find(const std::wstring& id)
{
    for (BcdObject& object : m_objects) {
        if (SameId(object.id, id))
            return &object;
    }
    return nullptr;
}

bool BcdStore::Add(const BcdObject& object)
{
    if (Find(object.id))
        return false;
    m_objects.push_back(object);
    return true;
}

// Only the first matching object is erased. Afterwards the displayorder element of every remaining
// object is rebuilt without the identifier: "{a} {B}  {c}" with {b} removed gives "{a} {c}", the
// double blank collapsing too. The element name itself is matched case-sensitively.
bool BcdStore::Remove(const std::wstring& id)
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (!SameId(m_objects[i].id, id))
            continue;
        m_objects.erase(m_objects.begin() + i);
        for (BcdObject& object : m_objects) {
            for (auto& element : object.elements) {
                // Lists are blank-separated identifiers; the deleted one leaves them.
                if (element.first != L"displayorder")
                    continue;
                std::wstring kept;
                size_t position = 0;
                while (position < element.second.size()) {
                    size_t blank = element.second.find(L' ', position);
                    if (blank == std::wstring::npos)
                        blank = element.second.size();
                    const std::wstring item = element.second.substr(position, blank - position);
                    if (!item.empty() && !SameId(item, id))
                        kept += (kept.empty() ? L"" : L" ") + item;
                    position = blank + 1;
                }
                element.second = kept;
            }
        }
        return true;
    }
    return false;
}

// A new {bootmgr} is inserted at the front, so Save writes it first. The insert can move every
// object, so pointers taken from Find before this call must not be used after it.
BcdObject& BcdStore::BootManager()
{
    BcdObject* manager = Find(L"{bootmgr}");
    if (manager)
        return *manager;
    BcdObject object;
    object.id = L"{bootmgr}";
    object.type = L"bootmgr";
    object.Set(L"description", L"Windows Boot Manager");
    m_objects.insert(m_objects.begin(), object);
    return m_objects.front();
}
