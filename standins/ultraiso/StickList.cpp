/*
 * Lists the simulated machine's USB disks that hold a medium and have a drive letter, labelling
 * each with its letter, rounded decimal size, vendor and product.
 */
#include "standins/ultraiso/StickList.h"
#include "disk/SimulatedMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
const int kUsbBus = 7;

std::wstring LetterOf(const SimulatedDisk& disk)
{
    // The lettered partition in the lowest slot gives the letter; substr keeps only its first two
    // characters, as in "E:".
    const SimulatedPartition* first = nullptr;
    for (const SimulatedPartition& partition : disk.partitions) {
        if (!partition.letter.empty() && (!first || partition.slot < first->slot))
            first = &partition;
    }
    // A stick wiped raw keeps its drive, empty, under its letter.
    return first ? first->letter.substr(0, 2) : disk.mediaLetter.substr(0, 2);
}

// Makers count in thousands: a 15267 MB stick is sold as 16 GB.
std::wstring SizeText(unsigned long long bytes)
{
    // Rounds to the nearest GB of 10^9 bytes: 16,008,609,792 bytes plus half a billion gives 16
    // GB.
    return std::to_wstring((bytes + 500000000ull) / 1000000000ull) + L" GB";
}
}  // namespace

std::vector<ListedStick> ListUsbSticks(std::wstring& error)
{
    std::vector<ListedStick> sticks;
    const std::wstring path = EnvironmentValue(L"VARNIX_MACHINE");
    SimulatedMachine machine;
    // An unset variable gets its own message; otherwise the loader's message stays in error.
    if (path.empty() || !LoadMachineDescription(path.c_str(), machine, error)) {
        if (path.empty())
            error = L"no simulated machine (VARNIX_MACHINE is not set)";
        return sticks;
    }
    for (const SimulatedDisk& disk : machine.disks) {
        // A size of zero stands for a USB disk without a medium, which is not offered.
        if (disk.busType != kUsbBus || disk.sizeBytes == 0)
            continue;
        ListedStick stick;
        stick.diskNumber = disk.number;
        stick.letter = LetterOf(disk);
        if (stick.letter.empty())
            continue;
        stick.text = L"(" + stick.letter + L", " + SizeText(disk.sizeBytes) + L")" +
                     std::wstring(disk.vendor.begin(), disk.vendor.end()) + L" " +
                     std::wstring(disk.product.begin(), disk.product.end());
        sticks.push_back(stick);
    }
    return sticks;
}
