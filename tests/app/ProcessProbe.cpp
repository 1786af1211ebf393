// A small console program that the process tests start. It records where it runs from and
// the command line it was given, then follows its arguments in order:
//   exit N       end with exit code N (default 0)
//   sleep MS     wait MS milliseconds
//   out TEXT     print TEXT on standard output; err TEXT: on standard error
//   outhex HEX   print the bytes given in hex on standard output
//   outmany N    print N digits on standard output in one write
//   mark         add a line "done" to the record
// Unknown words are skipped. The record is the file named by VARNIX_PROBE_RECORD (UTF-16):
// the program's path, the command line, and the start-up record's flags and show-window
// value as two decimal numbers, each followed by a line feed.
#include <windows.h>
#include <shellapi.h>
#include <cstdlib>
#include <string>

namespace {

std::wstring RecordPath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_PROBE_RECORD", path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

void AppendToRecord(const std::wstring& text)
{
    const std::wstring path = RecordPath();
    if (path.empty())
        return;
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(file);
}

void Print(DWORD stream, const std::string& bytes)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Narrow(const wchar_t* text)
{
    std::string bytes;
    for (; *text; ++text)
        bytes += static_cast<char>(*text);
    return bytes;
}

std::string FromHex(const wchar_t* hex)
{
    std::string bytes;
    for (; hex[0] && hex[1]; hex += 2) {
        const wchar_t pair[3] = {hex[0], hex[1], 0};
        bytes += static_cast<char>(wcstoul(pair, nullptr, 16));
    }
    return bytes;
}

}  // namespace

int main()
{
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    const std::wstring show = std::to_wstring(startup.dwFlags) + L" " + std::to_wstring(startup.wShowWindow);
    AppendToRecord(std::wstring(module) + L"\n" + ::GetCommandLineW() + L"\n" + show + L"\n");

    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    int exitCode = 0;
    for (int i = 1; args && i < count; ++i) {
        const std::wstring word = args[i];
        const wchar_t* value = i + 1 < count ? args[i + 1] : L"";
        if (word == L"exit") {
            exitCode = _wtoi(value);
            ++i;
        } else if (word == L"sleep") {
            ::Sleep(static_cast<DWORD>(_wtoi(value)));
            ++i;
        } else if (word == L"out" || word == L"err") {
            Print(word == L"out" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, Narrow(value));
            ++i;
        } else if (word == L"outhex") {
            Print(STD_OUTPUT_HANDLE, FromHex(value));
            ++i;
        } else if (word == L"outmany") {
            std::string digits;
            for (int n = 0; n < _wtoi(value); ++n)
                digits += static_cast<char>('0' + n % 10);
            Print(STD_OUTPUT_HANDLE, digits);
            ++i;
        } else if (word == L"mark") {
            AppendToRecord(L"done\n");
        }
    }
    ::LocalFree(args);
    return exitCode;
}
