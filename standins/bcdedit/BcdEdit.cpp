// Stand-in for the platform's bcdedit.exe: the command forms that the PE boot entries use,
// acting on stores in the text model of BcdStore.h, with bcdedit's messages and exit codes
// (0 success, 1 failure).
//
// Environment:
//   VARNIX_BCDEDIT_JOURNAL  a file that receives one UTF-8 line per call: the exit code, "|",
//                           then the argument text exactly as the caller passed it
//   VARNIX_BCDEDIT_FAIL     a call whose argument text contains this text fails (for tests)
#include <windows.h>
#include <cstdio>
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>
#include "standins/bcdedit/BcdStore.h"
#include "standins/StandInArguments.h"

namespace {
const wchar_t kSuccess[] = L"The operation completed successfully.";
const wchar_t kNotFound[] = L"The system cannot find the file specified.";

// The buffer holds 2048 characters: an unset or empty variable returns 0, and a longer value
// returns the size it would need, which is 2048 or more. Both cases give an empty string, so an
// overlong value counts as unset.
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[2048] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value, length) : std::wstring();
}

// With the variable unset nothing is written. Otherwise each call appends one line such as
// "0|/store s.bcd /timeout 5" followed by CRLF.
void AppendJournal(int exitCode, const std::wstring& arguments)
{
    const std::wstring path = Environment(L"VARNIX_BCDEDIT_JOURNAL");
    if (path.empty())
        return;
    const std::wstring line = std::to_wstring(exitCode) + L"|" + arguments + L"\r\n";
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], length, nullptr, nullptr);
    // FILE_APPEND_DATA with OPEN_ALWAYS creates the file when it is missing and puts every write
    // at its end. The shared read and write access lets several runs append to one journal.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Each line goes to stdout with CRLF in the OEM code page; characters that page lacks become
// WideCharToMultiByte's default character.
void Print(const std::wstring& text)
{
    const std::wstring line = text + L"\r\n";
    const int length = ::WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], length, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool IsOption(const std::wstring& argument, const wchar_t* name)
{
    return _wcsicmp(argument.c_str(), name) == 0;
}

// The text must be braces with at least one character between them: "{}" is refused and "{a}"
// accepted. The content is not checked, so "{bootmgr}" and a GUID both pass.
bool IsIdentifier(const std::wstring& text)
{
    return text.size() > 2 && text.front() == L'{' && text.back() == L'}';
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Holds the runtime-split arguments. Run picks the command and loads the store, the handler for
// that command does the work, and every handler returns the exit code; each editing handler ends
// in Saved, which writes the whole store back.
class Command {
public:
    explicit Command(std::vector<std::wstring> arguments) : m_args(std::move(arguments)) {}

    int Run()
    {
        size_t i = 0;
        if (i < m_args.size() && IsOption(m_args[i], L"/store")) {
            if (i + 1 >= m_args.size())
                return BadParameter();
            m_storePath = m_args[i + 1];
            i += 2;
        }
        // No arguments at all prints the usage with exit code 0, while "/store f" alone falls
        // through to /enum.
        if (i >= m_args.size() && m_storePath.empty())
            return Usage();
        // Without a command bcdedit lists the store.
        const std::wstring command = i < m_args.size() ? Lower(m_args[i]) : L"/enum";
        // The remaining arguments follow the command; std::min keeps the start in range when the
        // command was defaulted, so with i equal to the argument count the remainder is empty.
        const std::vector<std::wstring> rest(m_args.begin() + std::min(i + 1, m_args.size()), m_args.end());
        if (command == L"/?")
            return Usage();
        // /createstore runs before any load because its file must not exist yet; it takes its path
        // from its own argument, not from /store.
        if (command == L"/createstore")
            return CreateStore(rest);
        if (m_storePath.empty()) {
            // The system store is the platform's business, not the stand-in's.
            Print(L"The boot configuration data store could not be opened.");
            Print(L"The stand-in edits only stores named with /store.");
            return 1;
        }
        // Load fails for a missing file as well as for a file without the header line or with a
        // malformed line.
        if (!m_store.Load(m_storePath)) {
            Print(L"The boot configuration data store could not be opened.");
            Print(kNotFound);
            return 1;
        }
        if (command == L"/create") return Create(rest);
        if (command == L"/set") return Set(rest);
        if (command == L"/delete") return Delete(rest);
        if (command == L"/displayorder") return DisplayOrder(rest);
        if (command == L"/default") return Default(rest);
        if (command == L"/timeout") return Timeout(rest);
        if (command == L"/enum") return Enumerate(rest);
        return BadParameter();
    }

private:
    int BadParameter()
    {
        Print(L"The parameter is incorrect.");
        Print(L"Run \"bcdedit /?\" for command line assistance.");
        return 1;
    }

    int Usage()
    {
        Print(L"BCDEDIT - Boot Configuration Data Store Editor (stand-in)");
        Print(L"  bcdedit /store <file> /create {id} /d <description> /device | /application osloader");
        Print(L"  bcdedit /store <file> /set {id} <element> <value>");
        Print(L"  bcdedit /store <file> /delete {id} [/f]");
        Print(L"  bcdedit /store <file> /displayorder {id} [/addlast | /addfirst | /remove]");
        Print(L"  bcdedit /store <file> /default {id}  |  /timeout <seconds>  |  /enum [all | {id}]");
        Print(L"  bcdedit /createstore <file>");
        return 0;
    }

    // On a write failure nothing is printed about success and the exit code is 1.
    int Saved()
    {
        if (!m_store.Save(m_storePath)) {
            Print(L"The boot configuration data store could not be written.");
            Print(L"Access is denied.");
            return 1;
        }
        Print(kSuccess);
        return 0;
    }

    int NoSuchEntry()
    {
        Print(L"An error occurred while attempting to reference the specified entry.");
        Print(kNotFound);
        return 1;
    }

    // Any existing path is refused, a directory included. Otherwise Saved writes a store with only
    // the header line, since nothing was loaded into m_store.
    int CreateStore(const std::vector<std::wstring>& rest)
    {
        if (rest.size() != 1)
            return BadParameter();
        m_storePath = rest[0];
        if (::GetFileAttributesW(m_storePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Print(L"The store creation operation has failed.");
            Print(L"The file exists.");
            return 1;
        }
        return Saved();
    }

    // Two forms are accepted: "{id} /d text /device" (four arguments) and "{id} /d text
    // /application osloader" (five). The description is set before anything else, so it becomes
    // the first element.
    int Create(const std::vector<std::wstring>& rest)
    {
        if (rest.size() < 4 || !IsIdentifier(rest[0]) || !IsOption(rest[1], L"/d"))
            return BadParameter();
        BcdObject object;
        object.id = rest[0];
        object.Set(L"description", rest[2]);
        if (rest.size() == 4 && IsOption(rest[3], L"/device"))
            object.type = L"device";
        else if (rest.size() == 5 && IsOption(rest[3], L"/application") && IsOption(rest[4], L"osloader"))
            object.type = L"osloader";
        else
            return BadParameter();
        if (!m_store.Add(object)) {
            Print(L"An error occurred while attempting to create the specified entry.");
            Print(L"The object already exists.");
            return 1;
        }
        if (!m_store.Save(m_storePath))
            return Saved();
        Print(L"The entry " + object.id + L" was successfully created.");
        return 0;
    }

    static bool IsBoolean(const std::wstring& value)
    {
        const std::wstring lower = Lower(value);
        return lower == L"yes" || lower == L"no" || lower == L"on" || lower == L"off" || lower == L"true" ||
               lower == L"false" || lower == L"1" || lower == L"0";
    }

    // The values bcdedit would refuse for the elements the PE entries set.
    static bool ValidValue(const std::wstring& element, const std::wstring& value)
    {
        const std::wstring name = Lower(element);
        const std::wstring lower = Lower(value);
        // The "partition=" and "ramdisk=[" prefixes are matched on the lowered copy, the other
        // characters on the value as given. "partition=C:" needs exactly 12 characters with ':'
        // last. A ramdisk value needs a ']', a backslash right after it, then a later comma
        // followed by an identifier, as in "ramdisk=[C:]\sources\boot.wim,{ramdiskoptions}". Any
        // other device value must be "boot".
        if (name == L"device" || name == L"osdevice") {
            if (lower.compare(0, 10, L"partition=") == 0)
                return value.size() == 12 && value[11] == L':';
            if (lower.compare(0, 9, L"ramdisk=[") != 0)
                return lower == L"boot";
            const size_t close = value.find(L']');
            const size_t comma = value.rfind(L',');
            return close != std::wstring::npos && comma != std::wstring::npos && comma > close + 1 &&
                   value[close + 1] == L'\\' && IsIdentifier(value.substr(comma + 1));
        }
        if (name == L"ramdisksdidevice")
            return lower.compare(0, 10, L"partition=") == 0 && value.size() == 12 && value[11] == L':';
        if (name == L"ramdisksdipath" || name == L"path" || name == L"systemroot")
            return !value.empty() && value[0] == L'\\';
        if (name == L"detecthal" || name == L"winpe")
            return IsBoolean(value);
        if (name == L"nx")
            return lower == L"optin" || lower == L"optout" || lower == L"alwayson" || lower == L"alwaysoff";
        // Elements not named above take any non-empty value.
        return !value.empty();
    }

    // The value is checked before the entry is looked up, so a bad value for a missing entry
    // reports a bad parameter. The element name is stored lowered: "Path" is kept as "path".
    int Set(const std::vector<std::wstring>& rest)
    {
        if (rest.size() != 3 || !IsIdentifier(rest[0]) || !ValidValue(rest[1], rest[2]))
            return BadParameter();
        BcdObject* object = m_store.Find(rest[0]);
        if (!object)
            return NoSuchEntry();
        object->Set(Lower(rest[1]), rest[2]);
        return Saved();
    }

    // /f, /cleanup and /nocleanup are accepted but change nothing. Remove also takes the
    // identifier out of every displayorder list.
    int Delete(const std::vector<std::wstring>& rest)
    {
        if (rest.empty() || !IsIdentifier(rest[0]))
            return BadParameter();
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!IsOption(rest[i], L"/f") && !IsOption(rest[i], L"/cleanup") && !IsOption(rest[i], L"/nocleanup"))
                return BadParameter();
        }
        if (!m_store.Remove(rest[0])) {
            Print(L"An error occurred while attempting to delete the specified entry.");
            Print(kNotFound);
            return 1;
        }
        return Saved();
    }

    int DisplayOrder(const std::vector<std::wstring>& rest)
    {
        std::vector<std::wstring> ids;
        std::wstring mode;
        // Every identifier must come before the single mode option: an identifier after the mode,
        // or a second mode, is a bad parameter.
        for (const std::wstring& argument : rest) {
            if (IsIdentifier(argument) && mode.empty())
                ids.push_back(argument);
            else if (mode.empty() && (IsOption(argument, L"/addlast") || IsOption(argument, L"/addfirst") ||
                                      IsOption(argument, L"/remove")))
                mode = Lower(argument);
            else
                return BadParameter();
        }
        if (ids.empty())
            return BadParameter();
        // All identifiers must exist before anything changes, so a partly applied list never
        // happens.
        for (const std::wstring& id : ids) {
            if (!m_store.Find(id))
                return NoSuchEntry();
        }
        BcdObject& manager = m_store.BootManager();
        std::vector<std::wstring> order;
        // The current list is split at blanks; empty pieces from double blanks are skipped.
        if (const std::wstring* current = manager.Find(L"displayorder")) {
            size_t position = 0;
            while (position < current->size()) {
                size_t blank = current->find(L' ', position);
                if (blank == std::wstring::npos)
                    blank = current->size();
                if (blank > position)
                    order.push_back(current->substr(position, blank - position));
                position = blank + 1;
            }
        }
        // Every case-insensitive match is removed, so an identifier listed twice disappears
        // completely.
        auto drop = [&order](const std::wstring& id) {
            for (size_t i = 0; i < order.size();) {
                if (SameId(order[i], id))
                    order.erase(order.begin() + i);
                else
                    ++i;
            }
        };
        // Without a mode the list is replaced by the given identifiers, in the order given.
        if (mode.empty())
            order.clear();
        // /addfirst keeps the given identifiers in their own order at the front. With order {a}
        // {b} and "/addfirst {c} {b}": {c} goes in at 0, giving {c} {a} {b}; then {b} is dropped
        // and put in at 1, giving {c} {b} {a}. /addlast moves the identifiers to the end, and
        // /remove only drops them.
        for (size_t i = 0; i < ids.size(); ++i) {
            drop(ids[i]);
            if (mode == L"/addfirst")
                order.insert(order.begin() + i, ids[i]);
            else if (mode != L"/remove")
                order.push_back(ids[i]);
        }
        std::wstring joined;
        for (const std::wstring& id : order)
            joined += (joined.empty() ? L"" : L" ") + id;
        // The list is stored even when it ends up empty. BootManager creates the {bootmgr} object
        // when the store has none.
        manager.Set(L"displayorder", joined);
        return Saved();
    }

    // Only the existence of the target is checked, not its type.
    int Default(const std::vector<std::wstring>& rest)
    {
        if (rest.size() != 1 || !IsIdentifier(rest[0]))
            return BadParameter();
        if (!m_store.Find(rest[0]))
            return NoSuchEntry();
        m_store.BootManager().Set(L"default", rest[0]);
        return Saved();
    }

    int Timeout(const std::vector<std::wstring>& rest)
    {
        // The value must be one to nine decimal digits and is stored as typed, so "007" keeps its
        // leading zeros.
        if (rest.size() != 1 || rest[0].empty() || rest[0].size() > 9 ||
            rest[0].find_first_not_of(L"0123456789") != std::wstring::npos)
            return BadParameter();
        m_store.BootManager().Set(L"timeout", rest[0]);
        return Saved();
    }

    // With no argument or "all" every object is listed; with an identifier, only the objects that
    // match it ignoring case.
    int Enumerate(const std::vector<std::wstring>& rest)
    {
        if (rest.size() > 1)
            return BadParameter();
        bool any = false;
        for (const BcdObject& object : m_store.Objects()) {
            if (rest.size() == 1 && !IsOption(rest[0], L"all") && !SameId(rest[0], object.id))
                continue;
            any = true;
            Print(L"");
            // Only type bootmgr is titled Boot Manager; every other type, device included, prints
            // as Boot Loader.
            Print(object.type == L"bootmgr" ? L"Windows Boot Manager" : L"Windows Boot Loader");
            Print(L"--------------------");
            Print(L"identifier              " + object.id);
            for (const auto& element : object.elements) {
                std::wstring name = element.first;
                // Names are padded with blanks to 24 columns, and resize cuts longer names down to
                // 24 characters: "description" gets 13 blanks.
                name.resize(24, L' ');
                Print(name + element.second);
            }
        }
        // "/enum all" on a store without objects still exits with 0.
        if (!any && rest.size() == 1 && !IsOption(rest[0], L"all"))
            return NoSuchEntry();
        return 0;
    }

    std::vector<std::wstring> m_args;
    std::wstring m_storePath;
    BcdStore m_store;
};
}  // namespace

// The runtime splits the arguments by the rules of bcdedit's own runtime; shell32's splitter would
// load shell32 and its dependencies, the larger part of a call's cost.
int wmain(int argc, wchar_t** argv)
{
    // The raw text serves the journal and the failure test, while the runtime-split argv list is
    // what the command parses.
    const std::wstring arguments = StandInArgumentText();
    const std::vector<std::wstring> list(argv + 1, argv + argc);

    int exitCode = 0;
    const std::wstring failOn = Environment(L"VARNIX_BCDEDIT_FAIL");
    // The failure text is matched case-sensitively anywhere in the raw argument text; a matching
    // call is still journaled, with exit code 1.
    if (!failOn.empty() && arguments.find(failOn) != std::wstring::npos) {
        Print(L"An error occurred while attempting to reference the specified entry.");
        Print(L"Access is denied.");
        exitCode = 1;
    } else {
        exitCode = Command(list).Run();
    }
    // Output is flushed before the journal line is appended, so whatever the call printed has left
    // the process by the time its journal line exists.
    fflush(stdout);
    AppendJournal(exitCode, arguments);
    return exitCode;
}
