// Environment of the disk tool stand-ins:
//   VARNIX_MACHINE            the machine description they act on (a Windows path); they never
//                             touch this host's disks
//   VARNIX_DISKTOOLS_JOURNAL  a file that receives one UTF-8 line per call: the tool's file name
//                             as started, "|", its exit code, "|", the arguments exactly as received
//   VARNIX_DISKTOOLS_FAIL     calls that fail, changing nothing, with exit code 1: a comma-separated
//                             list of TOOL:WORD:WHICH, e.g. "GDisk.exe:/cre:2,fbinst.exe:format:1".
//                             TOOL is the file name (any case); WORD one argument of the call (any
//                             case, colons allowed: "GDisk.exe:/v:EFI:1"), or * for any call of that
//                             tool; WHICH the occurrence among the
//                             calls of TOOL with WORD (1 the first), or * for every one. The count
//                             of earlier calls lives in a file beside the journal ("<journal>.counts"),
//                             else beside the description ("<description>.counts").
//   VARNIX_DISKTOOLS_HOLD     calls that take their time, in the same form as the failure setting:
//                             such a call journals "<tool>|held|<arguments>" as it starts, then
//                             waits VARNIX_DISKTOOLS_HOLD_MS milliseconds (default 6000) before it
//                             does its work and journals as usual; for a test that closes the
//                             program while a tool is at work.
//   VARNIX_DISKTOOLS_RELEASE  a file: a held call waits until it exists instead (at most
//                             kLongestHoldMs), so a test knows the call is still at work until it
//                             lets it go, however slow the machine
#include "standins/disktools/ToolCall.h"
#include "standins/StandInArguments.h"
#include <fcntl.h>
#include <io.h>
#include <cwctype>
#include <cstdio>
#include <map>

namespace {
const DWORD kDefaultHoldMs = 6000;
const DWORD kLongestHoldMs = 120000;

std::wstring OwnFileName()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    return name ? name + 1 : path;
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

void Print(FILE* stream, const std::wstring& text)
{
    const std::wstring line = text + L"\r\n";
    const int length = ::WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], length, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

void AppendJournal(const ToolCall& call, int exitCode)
{
    AppendJournalLine(call.toolName + L"|" + std::to_wstring(exitCode) + L"|" + call.argumentText);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return parts;
        start = end + 1;
    }
}

std::wstring CountsPath()
{
    const std::wstring journal = EnvironmentValue(L"VARNIX_DISKTOOLS_JOURNAL");
    if (!journal.empty())
        return journal + L".counts";
    const std::wstring machine = EnvironmentValue(L"VARNIX_MACHINE");
    return machine.empty() ? std::wstring() : machine + L".counts";
}

// The counts file, opened for this process alone (another stand-in waits for it).
HANDLE OpenCounts(const std::wstring& path)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION)
            return file;
        ::Sleep(25);
    }
    return INVALID_HANDLE_VALUE;
}

// Lines "tool:word|count".
std::map<std::wstring, int> ReadCounts(HANDLE file)
{
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    std::map<std::wstring, int> counts;
    for (const std::wstring& line : Split(std::wstring(bytes.begin(), bytes.end()), L'\n')) {
        const size_t bar = line.rfind(L'|');
        if (bar != std::wstring::npos)
            counts[line.substr(0, bar)] = _wtoi(line.c_str() + bar + 1);
    }
    return counts;
}

void WriteCounts(HANDLE file, const std::map<std::wstring, int>& counts)
{
    std::wstring text;
    for (const auto& [key, count] : counts)
        text += key + L"|" + std::to_wstring(count) + L"\n";
    const std::string bytes(text.begin(), text.end());   // tool names and words the callers give are ASCII
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::SetEndOfFile(file);
}

bool HasWord(const ToolCall& call, const std::wstring& word)
{
    if (word == L"*")
        return true;
    for (const std::wstring& argument : call.arguments) {
        if (_wcsicmp(argument.c_str(), word.c_str()) == 0)
            return true;
    }
    return false;
}

// Counts this call against every rule of the setting that names it (under keys of their own for
// each setting); true when one of them asks for this occurrence.
bool CallNamedBySetting(const ToolCall& call, const wchar_t* settingName, const wchar_t* keyPrefix)
{
    const std::wstring setting = EnvironmentValue(settingName);
    if (setting.empty())
        return false;
    std::map<std::wstring, std::vector<std::wstring>> occurrencesByKey;
    for (const std::wstring& rule : Split(setting, L',')) {
        // The word may hold colons itself ("/v:EFI"): the tool ends at the first, the count starts after the last.
        const size_t first = rule.find(L':');
        const size_t last = rule.rfind(L':');
        if (first == std::wstring::npos || first == last)
            continue;
        const std::wstring tool = rule.substr(0, first);
        const std::wstring word = rule.substr(first + 1, last - first - 1);
        if (_wcsicmp(tool.c_str(), call.toolName.c_str()) != 0 || !HasWord(call, word))
            continue;
        occurrencesByKey[keyPrefix + LowerText(tool + L":" + word)].push_back(rule.substr(last + 1));
    }
    if (occurrencesByKey.empty())
        return false;
    std::map<std::wstring, int> counts;
    const std::wstring path = CountsPath();
    HANDLE file = path.empty() ? INVALID_HANDLE_VALUE : OpenCounts(path);
    if (file != INVALID_HANDLE_VALUE)
        counts = ReadCounts(file);
    bool fail = false;
    for (const auto& [key, occurrences] : occurrencesByKey) {
        const int count = ++counts[key];
        for (const std::wstring& which : occurrences)
            fail = fail || which == L"*" || _wtoi(which.c_str()) == count;
    }
    if (file != INVALID_HANDLE_VALUE) {
        WriteCounts(file, counts);
        ::CloseHandle(file);
    }
    return fail;
}
}  // namespace

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t value[4096] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::wstring LowerText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool SameText(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

bool StartsWithText(const std::wstring& text, const wchar_t* prefix, std::wstring& rest)
{
    const size_t length = wcslen(prefix);
    if (text.size() < length || _wcsnicmp(text.c_str(), prefix, length) != 0)
        return false;
    rest = text.substr(length);
    return true;
}

void PrintLine(const std::wstring& text)
{
    Print(stdout, text);
}

void PrintErrorLine(const std::wstring& text)
{
    Print(stderr, text);
}

int RefuseCommand(const ToolCall& call, const wchar_t* usage)
{
    PrintErrorLine(call.toolName + L" (stand-in): unknown command form: " + call.argumentText);
    PrintErrorLine(usage);
    return kToolBadCommand;
}

int RunToolCall(int argc, wchar_t** argv, int (*body)(const ToolCall& call))
{
    // The messages carry their own line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ToolCall call;
    call.toolName = OwnFileName();
    call.argumentText = StandInArgumentText();
    call.arguments.assign(argv + 1, argv + argc);
    int exitCode = kToolDone;
    if (CallNamedBySetting(call, L"VARNIX_DISKTOOLS_HOLD", L"hold:")) {
        AppendJournalLine(call.toolName + L"|held|" + call.argumentText);
        const std::wstring release = EnvironmentValue(L"VARNIX_DISKTOOLS_RELEASE");
        const std::wstring holdMs = EnvironmentValue(L"VARNIX_DISKTOOLS_HOLD_MS");
        if (!release.empty())
            WaitForReleaseFile(release, kLongestHoldMs);
        else
            ::Sleep(holdMs.empty() ? kDefaultHoldMs : static_cast<DWORD>(_wtoi(holdMs.c_str())));
    }
    if (CallNamedBySetting(call, L"VARNIX_DISKTOOLS_FAIL", L"")) {
        PrintErrorLine(L"error: this call fails as VARNIX_DISKTOOLS_FAIL asks");
        exitCode = kToolFailed;
    } else {
        exitCode = body(call);
    }
    fflush(stdout);
    fflush(stderr);
    AppendJournal(call, exitCode);
    return exitCode;
}

bool WaitForReleaseFile(const std::wstring& path, DWORD limitMs)
{
    const DWORD start = ::GetTickCount();
    while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (::GetTickCount() - start >= limitMs)
            return false;
        ::Sleep(50);
    }
    return true;
}

void AppendJournalLine(const std::wstring& text)
{
    const std::wstring path = EnvironmentValue(L"VARNIX_DISKTOOLS_JOURNAL");
    if (path.empty())
        return;
    const std::string line = Utf8(text + L"\r\n");
    // Appending writes land whole even beside another tool's line.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}
