// Stand-in for the platform's format.exe, on a volume of the simulated machine:
//   format X: /fs:FAT32|NTFS|FAT|exFAT [/v:LABEL] [/q] [/x] [/y]
// empties the partition's folder and sets its file system and label. Without /y it asks, as
// format does, and goes on only on a "Y" read from its input. Exit codes as format's: 0 done,
// 1 a parameter it does not take, 4 the volume cannot be formatted, 5 the user said no.
#include <windows.h>
#include <cstdio>
#include <string>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
enum FormatExitCode : int { kFormatDone = 0, kFormatBadParameter = 1, kFormatFatal = 4, kFormatDeclined = 5 };

bool UserConfirms()
{
    PrintLine(L"WARNING, ALL DATA ON THE DISK WILL BE LOST!");
    PrintLine(L"Proceed with Format (Y/N)?");
    char answer[16] = {};
    DWORD read = 0;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return input && ::ReadFile(input, answer, sizeof(answer) - 1, &read, nullptr) && read > 0 &&
           (answer[0] == 'Y' || answer[0] == 'y');
}

int RunFormat(const ToolCall& call)
{
    if (call.arguments.empty()) {
        PrintErrorLine(L"Required parameter missing -");
        return kFormatBadParameter;
    }
    std::wstring fileSystem, label, value;
    bool confirmed = false;
    for (size_t i = 1; i < call.arguments.size(); ++i) {
        const std::wstring& option = call.arguments[i];
        if (StartsWithText(option, L"/fs:", value) && !CanonicalFileSystem(value).empty()) fileSystem = CanonicalFileSystem(value);
        else if (StartsWithText(option, L"/v:", value)) label = value;
        else if (SameText(option, L"/q") || SameText(option, L"/x")) continue;
        else if (SameText(option, L"/y")) confirmed = true;
        else {
            PrintErrorLine(L"Invalid parameter - " + option);
            return kFormatBadParameter;
        }
    }
    StickMachine machine;
    if (!machine.LoadOrReport())
        return kFormatFatal;
    SimulatedPartition* partition = machine.PartitionByVolume(call.arguments[0]);
    if (!partition) {
        PrintErrorLine(L"The volume does not exist.");
        return kFormatFatal;
    }
    if (fileSystem.empty())
        fileSystem = partition->fileSystem.empty() ? L"FAT32" : partition->fileSystem;
    if (!confirmed && !UserConfirms())
        return kFormatDeclined;
    PrintLine(L"The type of the file system is " + fileSystem + L".");
    PrintLine(L"QuickFormatting " + std::to_wstring(partition->length / kMegabyte) + L"M");
    machine.Format(*partition, fileSystem, label);
    if (machine.SaveOrReport() != kToolDone)
        return kFormatFatal;
    PrintLine(L"Format complete.");
    return kFormatDone;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunFormat);
}
