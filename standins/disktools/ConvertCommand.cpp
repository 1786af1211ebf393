// Stand-in for the platform's convert.exe, on a volume of the simulated machine:
//   convert X: /fs:NTFS [/x]
// turns a FAT or FAT32 volume into NTFS, keeping its files and label. Exit codes: 0 done, 1 not
// done (an unknown volume, one that is NTFS already, a parameter it does not take).
#include <windows.h>
#include <string>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
int RunConvert(const ToolCall& call)
{
    const std::vector<std::wstring>& arguments = call.arguments;
    bool ntfs = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (SameText(arguments[i], L"/fs:NTFS")) {
            ntfs = true;
        } else if (!SameText(arguments[i], L"/x")) {
            PrintErrorLine(L"Invalid parameter - " + arguments[i]);
            return kToolFailed;
        }
    }
    if (arguments.empty() || !ntfs) {
        PrintErrorLine(L"usage: convert X: /fs:NTFS [/x]");
        return kToolFailed;
    }
    StickMachine machine;
    if (!machine.LoadOrReport())
        return kToolFailed;
    SimulatedPartition* partition = machine.PartitionByVolume(arguments[0]);
    if (!partition) {
        PrintErrorLine(L"The drive " + arguments[0] + L" cannot be found.");
        return kToolFailed;
    }
    if (SameText(partition->fileSystem, L"NTFS")) {
        PrintErrorLine(L"Drive " + arguments[0] + L" is already NTFS.");
        return kToolFailed;
    }
    if (!SameText(partition->fileSystem, L"FAT32") && !SameText(partition->fileSystem, L"FAT")) {
        PrintErrorLine(L"Convert is not available for " + partition->fileSystem + L" drives.");
        return kToolFailed;
    }
    PrintLine(L"The type of the file system is " + partition->fileSystem + L".");
    partition->fileSystem = L"NTFS";
    partition->mbrType = MbrTypeOf(L"NTFS");
    if (machine.SaveOrReport() != kToolDone)
        return kToolFailed;
    PrintLine(L"Conversion complete");
    return kToolDone;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunConvert);
}
