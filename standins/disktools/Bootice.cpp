// Stand-in for bootice, on the simulated disk numbered as given. Command forms:
//   /device=N /partitions /firstpart=K /quiet   the partitions in disk order fill the MBR entries
//                                               from the first, except that the K-th of them (from
//                                               0) takes the first entry: 0 shows the first
//                                               partition on the disk, 1 the second
//   /device=N /partitions /activate /quiet      the partition of the first entry becomes the active one
//   /device=N /mbr /install /type=GRUB4DOS /boot_file=grldr /quiet
//                                               the MBR gets grub4dos boot code (bootCode=grub4dos)
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
const wchar_t kUsage[] =
    L"usage: bootice /device=N /partitions /firstpart=K /quiet | /device=N /partitions /activate /quiet | "
    L"/device=N /mbr /install /type=GRUB4DOS /boot_file=grldr /quiet";

// None stays only when Parse recognises no form, and Parse then returns false.
enum class Action { None, FirstPart, Activate, InstallMbr };

struct BooticeCommand {
    int disk = -1;
    Action action = Action::None;
    // -1 means no /firstpart was given.
    int firstPart = -1;
};

// Only one to three decimal digits are accepted, 0 to 999: "+1", "-1" and "1000" are refused.
bool ParseNumber(const std::wstring& text, int& value)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    value = _wtoi(text.c_str());
    return true;
}

// Options are lowered first, so matching ignores case. Every /device= and /firstpart= must parse,
// and a later one overwrites an earlier one.
bool Parse(const std::vector<std::wstring>& arguments, BooticeCommand& command)
{
    std::vector<std::wstring> options;
    for (const std::wstring& argument : arguments)
        options.push_back(LowerText(argument));
    auto has = [&](const wchar_t* option) { return std::find(options.begin(), options.end(), option) != options.end(); };
    for (const std::wstring& option : options) {
        if (option.compare(0, 8, L"/device=") == 0 && !ParseNumber(option.substr(8), command.disk))
            return false;
        if (option.compare(0, 11, L"/firstpart=") == 0 && !ParseNumber(option.substr(11), command.firstPart))
            return false;
    }
    // Every form starts with /device= and ends with /quiet.
    if (command.disk < 0 || options.size() < 3 || options[0].compare(0, 8, L"/device=") != 0 || options.back() != L"/quiet")
        return false;
    // The partition forms need exactly four options in a fixed order. The MBR form needs six, with
    // /mbr and /install in second and third place; /type and /boot_file are found anywhere by has,
    // so their order is free.
    if (options.size() == 4 && options[1] == L"/partitions" && command.firstPart >= 0 &&
        options[2].compare(0, 11, L"/firstpart=") == 0)
        command.action = Action::FirstPart;
    else if (options.size() == 4 && options[1] == L"/partitions" && options[2] == L"/activate")
        command.action = Action::Activate;
    else if (options.size() == 6 && options[1] == L"/mbr" && options[2] == L"/install" && has(L"/type=grub4dos") &&
             has(L"/boot_file=grldr"))
        command.action = Action::InstallMbr;
    return command.action != Action::None;
}

// Parse ensures chosen is not negative. With offsets [300, 100, 200] at indices 0, 1, 2, sorting
// gives [1, 2, 0]; chosen 1 rotates the first two into [2, 1, 0], so slots become index 2 → entry
// 0, index 1 → entry 1, index 0 → entry 2. The second partition on the disk takes the first entry.
int FirstPart(StickMachine& machine, SimulatedDisk& disk, int chosen)
{
    if (chosen >= static_cast<int>(disk.partitions.size())) {
        PrintErrorLine(L"error: the disk has no partition " + std::to_wstring(chosen));
        return kToolFailed;
    }
    std::vector<size_t> byPosition(disk.partitions.size());
    for (size_t i = 0; i < byPosition.size(); ++i)
        byPosition[i] = i;
    std::sort(byPosition.begin(), byPosition.end(),
              [&](size_t a, size_t b) { return disk.partitions[a].offset < disk.partitions[b].offset; });
    std::rotate(byPosition.begin(), byPosition.begin() + chosen, byPosition.begin() + chosen + 1);
    std::vector<int> slots(disk.partitions.size());
    for (size_t entry = 0; entry < byPosition.size(); ++entry)
        slots[byPosition[entry]] = static_cast<int>(entry);
    machine.SetSlots(disk, slots);
    return machine.SaveOrReport();
}

int Activate(StickMachine& machine, SimulatedDisk& disk)
{
    if (disk.partitions.empty()) {
        PrintErrorLine(L"error: the disk has no partition");
        return kToolFailed;
    }
    // A partition is active only if its slot is 0, and every other partition is cleared; if no
    // partition has slot 0, none is left active.
    for (SimulatedPartition& partition : disk.partitions)
        partition.active = partition.slot == 0;
    return machine.SaveOrReport();
}

int RunBootice(const ToolCall& call)
{
    // The command is parsed before the machine state is loaded, so a malformed call never touches
    // the saved disks.
    BooticeCommand command;
    if (!Parse(call.arguments, command))
        return RefuseCommand(call, kUsage);
    StickMachine machine;
    if (!machine.LoadOrReport())
        return kToolFailed;
    SimulatedDisk* disk = machine.DiskByNumber(command.disk);
    if (!disk) {
        PrintErrorLine(L"error: no disk " + std::to_wstring(command.disk));
        return kToolFailed;
    }
    switch (command.action) {
    case Action::FirstPart:
        return FirstPart(machine, *disk, command.firstPart);
    case Action::Activate:
        return Activate(machine, *disk);
    case Action::InstallMbr:
        // Only bootCode changes; partitions and slots are left as they were.
        disk->bootCode = L"grub4dos";
        return machine.SaveOrReport();
    case Action::None:
        break;
    }
    return RefuseCommand(call, kUsage);
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunBootice);
}
