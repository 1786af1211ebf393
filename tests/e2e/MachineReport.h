#pragma once
// What a run of VarnixSim.exe left on a sample machine, printed for a person (scripts/run): the
// files by the drive letters the program saw, the task file and softinfo.ini decrypted, the
// shortcuts, the boot tool's calls, the restart and the program's log. The machine is the one
// loaded into this process's simulated storage.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace machinereport {

// Where RunLogged keeps what the program sent to the debugger, in the machine's root folder.
extern const wchar_t kDebugOutputName[];

// Text as UTF-8, and on standard output as UTF-8.
std::string Utf8(const std::wstring& text);
void PrintText(const std::wstring& text);

// The machine's drives, one line each ("  M: System, NTFS").
std::wstring DrivesText();

// Deletes the product's shortcuts from this Wine prefix's shell folders: an earlier run left
// them there, and the report would show them as this run's.
void ForgetShortcuts();

// Runs VarnixSim.exe with the arguments (and env entries "NAME=value" on top of this process's
// environment) under a debugger, its console output appended to root\console.txt, and keeps what
// it logged to the debugger (everything, in the modes without a window) in root\kDebugOutputName.
// Returns the exit code, or -1 when it could not start.
int RunLogged(const std::wstring& root, const std::wstring& arguments, const std::vector<std::wstring>& env = {});

// The section of the catalogue a file's MD5 belongs to, or empty.
typedef std::function<std::wstring(const std::wstring& md5)> CatalogueLookup;

// Everything the run left under root, one line each. With a lookup, files of the download folder
// are named after the catalogue section they match.
std::wstring ReportText(const std::wstring& root, const CatalogueLookup& lookup = nullptr);

// A command line's arguments, each quoted so that the program reads it back unchanged.
std::wstring QuoteArguments(int count, wchar_t** arguments);

}  // namespace machinereport
