// Stand-in for PECMD's partition command, on the simulated disk numbered as given:
//   PART -usb -up -super -swap:S N#K
// exchanges MBR entries K and S (both counted from 1) of USB disk N when both hold a partition;
// with entry S empty there is nothing to exchange. A disk that is not on USB is refused (-usb).
#include <windows.h>
#include <string>
#include <vector>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
const wchar_t kUsage[] = L"usage: PECMD PART -usb -up -super -swap:S N#K";
const int kMbrEntries = 4;

int RunPecmd(const ToolCall& call)
{
    const std::vector<std::wstring>& arguments = call.arguments;
    unsigned swapWith = 0, disk = 0, entry = 0;
    wchar_t rest = 0;
    if (arguments.size() != 6 || !SameText(arguments[0], L"PART") || !SameText(arguments[1], L"-usb") ||
        !SameText(arguments[2], L"-up") || !SameText(arguments[3], L"-super") ||
        swscanf(LowerText(arguments[4]).c_str(), L"-swap:%u%lc", &swapWith, &rest) != 1 ||
        swscanf(arguments[5].c_str(), L"%u#%u%lc", &disk, &entry, &rest) != 2 || swapWith < 1 ||
        swapWith > kMbrEntries || entry < 1 || entry > kMbrEntries)
        return RefuseCommand(call, kUsage);
    StickMachine machine;
    if (!machine.LoadOrReport())
        return kToolFailed;
    SimulatedDisk* stick = machine.DiskByNumber(static_cast<int>(disk));
    if (!stick || stick->busType != kUsbBus) {
        PrintErrorLine(L"error: no USB disk " + std::to_wstring(disk));
        return kToolFailed;
    }
    int first = -1, second = -1;
    for (size_t i = 0; i < stick->partitions.size(); ++i) {
        if (stick->partitions[i].slot == static_cast<int>(entry - 1)) first = static_cast<int>(i);
        if (stick->partitions[i].slot == static_cast<int>(swapWith - 1)) second = static_cast<int>(i);
    }
    if (first < 0 || second < 0 || first == second) {
        PrintLine(L"PART: nothing to exchange");
        return kToolDone;
    }
    std::vector<int> slots;
    for (const SimulatedPartition& partition : stick->partitions)
        slots.push_back(partition.slot);
    std::swap(slots[first], slots[second]);
    machine.SetSlots(*stick, slots);
    return machine.SaveOrReport();
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunPecmd);
}
