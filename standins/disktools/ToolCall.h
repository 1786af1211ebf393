#pragma once
// What every disk tool stand-in does around its own work: the call's name and arguments, the
// journal line, the failure setting and the printed messages. The environment settings are
// described at the top of ToolCall.cpp.
#include <windows.h>
#include <string>
#include <vector>

enum ToolExitCode : int {
    kToolDone = 0,
    kToolFailed = 1,      // the tool could not do what it was asked
    kToolBadCommand = 2,  // a command form the stand-in does not know
};

struct ToolCall {
    std::wstring toolName;              // the file name as started, such as "fbinst.exe"
    std::wstring argumentText;          // the arguments exactly as received
    std::vector<std::wstring> arguments;
};

std::wstring EnvironmentValue(const wchar_t* name);
std::wstring LowerText(std::wstring text);
bool SameText(const std::wstring& a, const wchar_t* b);
// True when text begins with prefix (case ignored); rest receives what follows it.
bool StartsWithText(const std::wstring& text, const wchar_t* prefix, std::wstring& rest);

// Messages in the console's code page, one line each.
void PrintLine(const std::wstring& text);
void PrintErrorLine(const std::wstring& text);
// A command form this stand-in does not know: a message on standard error, kToolBadCommand.
int RefuseCommand(const ToolCall& call, const wchar_t* usage);

// One line (without its line end) appended to the journal, when VARNIX_DISKTOOLS_JOURNAL names one.
void AppendJournalLine(const std::wstring& text);

// Waits until the file path exists (VARNIX_DISKTOOLS_RELEASE), or at most limitMs; whether it came.
bool WaitForReleaseFile(const std::wstring& path, DWORD limitMs);

// Runs body for this process's call, unless the failure setting fails it, then writes the journal
// line; returns the exit code.
int RunToolCall(int argc, wchar_t** argv, int (*body)(const ToolCall& call));
