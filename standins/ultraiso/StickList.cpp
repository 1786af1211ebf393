#include "standins/ultraiso/StickList.h"
#include <algorithm>
#include <cwctype>
#include "disk/SimulatedMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
const int kUsbBus = 7;

std::wstring KeptLetterOf(const std::wstring& keptLetters, int diskNumber)
{
    size_t start = 0;
    while (start <= keptLetters.size()) {
        const size_t comma = std::min(keptLetters.find(L',', start), keptLetters.size());
        const std::wstring item = keptLetters.substr(start, comma - start);
        const size_t equals = item.find(L'=');
        if (equals != std::wstring::npos && _wtoi(item.c_str()) == diskNumber && item.size() > equals + 1 &&
            std::iswalpha(item[equals + 1]))
            return std::wstring(1, static_cast<wchar_t>(std::towupper(item[equals + 1]))) + L":";
        start = comma + 1;
    }
    return std::wstring();
}

std::wstring LetterOf(const SimulatedDisk& disk)
{
    const SimulatedPartition* first = nullptr;
    for (const SimulatedPartition& partition : disk.partitions) {
        if (!partition.letter.empty() && (!first || partition.slot < first->slot))
            first = &partition;
    }
    return first ? first->letter.substr(0, 2) : std::wstring();
}

// Makers count in thousands: a 15267 MB stick is sold as 16 GB.
std::wstring SizeText(unsigned long long bytes)
{
    return std::to_wstring((bytes + 500000000ull) / 1000000000ull) + L" GB";
}
}  // namespace

std::vector<ListedStick> ListUsbSticks(const std::wstring& keptLetters, std::wstring& error)
{
    std::vector<ListedStick> sticks;
    const std::wstring path = EnvironmentValue(L"VARNIX_MACHINE");
    SimulatedMachine machine;
    if (path.empty() || !LoadMachineDescription(path.c_str(), machine, error)) {
        if (path.empty())
            error = L"no simulated machine (VARNIX_MACHINE is not set)";
        return sticks;
    }
    for (const SimulatedDisk& disk : machine.disks) {
        if (disk.busType != kUsbBus || disk.sizeBytes == 0)
            continue;
        ListedStick stick;
        stick.diskNumber = disk.number;
        stick.letter = LetterOf(disk);
        if (stick.letter.empty())
            stick.letter = KeptLetterOf(keptLetters, disk.number);
        if (stick.letter.empty())
            continue;
        stick.text = L"(" + stick.letter + L", " + SizeText(disk.sizeBytes) + L")" +
                     std::wstring(disk.vendor.begin(), disk.vendor.end()) + L" " +
                     std::wstring(disk.product.begin(), disk.product.end());
        sticks.push_back(stick);
    }
    return sticks;
}
