// Stand-in for GDisk, numbering disks from 1 (the simulated disk number + 1). Command forms:
//   G /del /all /y                              removes every partition (the UD area stays)
//   G /del /p:K /y                              removes the K-th partition in disk order
//   G /cre /pri [/sz:MB] [/END] /for [/NTFS] [/align:1MB] /q [/v:LABEL] /y
//       a primary partition in the first free MBR entry: of MB megabytes in the first free room
//       that holds it (with /END: at the end of the disk), or without /sz the largest free room
//       whole; /for formats it, FAT32 unless /NTFS, with the label of /v.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"

namespace {
const wchar_t kUsage[] =
    L"usage: GDisk G /del /all /y | G /del /p:K /y | G /cre /pri [/sz:MB] [/END] /for [/NTFS] [/align:1MB] /q [/v:LABEL] /y";

// Holds what Parse reads from the command line; a partition of 0 and a size of -1 mean that /p and
// /sz were not given, and the final checks in Parse rely on these values.
struct GDiskCommand {
    int disk = -1;                 // the simulated disk number
    bool remove = false, create = false, all = false, primary = false, format = false, atEnd = false, ntfs = false;
    bool confirmed = false;
    int partition = 0;             // /p:K
    long long sizeMB = -1;         // /sz
    std::wstring label;
};

// Accepts only plain decimal digits, so "-3", "+3" and "" fail before conversion, and the value
// must be above zero, so "0" fails as well.
bool ParsePositive(const std::wstring& text, long long& value)
{
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    value = _wtoi64(text.c_str());
    return value > 0;
}

bool Parse(const std::vector<std::wstring>& arguments, GDiskCommand& command)
{
    long long number = 0;
    if (arguments.empty() || !ParsePositive(arguments[0], number))
        return false;
    // GDisk counts disks from 1, so argument "1" selects simulated disk 0.
    command.disk = static_cast<int>(number - 1);
    for (size_t i = 1; i < arguments.size(); ++i) {
        // Options are compared in lower case, but /v: is read from the original argument so the
        // label keeps its case.
        const std::wstring option = LowerText(arguments[i]);
        std::wstring value;
        long long parsed = 0;
        if (option == L"/del") command.remove = true;
        else if (option == L"/cre") command.create = true;
        else if (option == L"/all") command.all = true;
        else if (option == L"/pri") command.primary = true;
        else if (option == L"/for") command.format = true;
        else if (option == L"/end") command.atEnd = true;
        else if (option == L"/ntfs") command.ntfs = true;
        else if (option == L"/q") continue;
        else if (option == L"/y") command.confirmed = true;
        else if (option == L"/align:1mb") continue;   // every partition sits at whole megabytes
        else if (StartsWithText(option, L"/p:", value) && ParsePositive(value, parsed)) command.partition = static_cast<int>(parsed);
        else if (StartsWithText(option, L"/sz:", value) && ParsePositive(value, parsed)) command.sizeMB = parsed;
        else if (StartsWithText(arguments[i], L"/v:", value)) command.label = value;
        else return false;
    }
    // Exactly one of /del and /cre must be present.
    if (command.remove == command.create)
        return false;
    // A delete needs exactly one of /all and /p:K and takes no create options. For example, "/del
    // /all /p:2" fails because both sides of the != are true.
    if (command.remove)
        return (command.all != (command.partition > 0)) && !command.primary && !command.format && command.sizeMB < 0;
    // A create needs /pri, takes neither /all nor /p, and allows /END only together with /sz.
    return command.primary && !command.all && command.partition == 0 && (!command.atEnd || command.sizeMB > 0);
}

int Remove(StickMachine& machine, SimulatedDisk& disk, const GDiskCommand& command)
{
    if (command.all) {
        // Each step removes the last index, so the index passed always lies inside the shrinking
        // list.
        while (!disk.partitions.empty())
            machine.RemovePartition(disk, disk.partitions.size() - 1);
        PrintLine(L"All partitions of disk " + std::to_wstring(disk.number + 1) + L" deleted.");
        return machine.SaveOrReport();
    }
    // K counts partitions by their offset on the disk, not by vector position or MBR slot. With
    // offsets 100 and 10 at positions 0 and 1, /p:1 removes position 1.
    std::vector<size_t> order(disk.partitions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return disk.partitions[a].offset < disk.partitions[b].offset; });
    // ParsePositive already made K at least 1, so only the upper bound needs checking.
    if (command.partition > static_cast<int>(order.size())) {
        PrintErrorLine(L"Partition " + std::to_wstring(command.partition) + L" does not exist.");
        return kToolFailed;
    }
    machine.RemovePartition(disk, order[command.partition - 1]);
    PrintLine(L"Partition " + std::to_wstring(command.partition) + L" deleted.");
    return machine.SaveOrReport();
}

int Create(StickMachine& machine, SimulatedDisk& disk, const GDiskCommand& command)
{
    const std::vector<FreeExtent> extents = machine.FreeExtents(disk);
    const FreeExtent* room = nullptr;
    unsigned long long offset = 0, size = 0;
    // With /END only the last free room is used, and only if it reaches the end of the disk. For
    // example, on a 1000 MB disk whose last room runs from 600 to 1000, /sz:100 gives offset 900.
    if (command.sizeMB > 0 && command.atEnd) {
        if (!extents.empty() && extents.back().endMB == disk.sizeBytes / kMegabyte &&
            extents.back().SizeMB() >= static_cast<unsigned long long>(command.sizeMB))
            room = &extents.back();
        if (room) {
            size = command.sizeMB;
            offset = room->endMB - size;
        }
    } else if (command.sizeMB > 0) {
        // This is first fit: the earliest room in extent order that holds the size is chosen, and
        // later rooms are ignored once one is found.
        for (const FreeExtent& extent : extents) {
            if (!room && extent.SizeMB() >= static_cast<unsigned long long>(command.sizeMB))
                room = &extent;
        }
        if (room) {
            size = command.sizeMB;
            offset = room->startMB;
        }
    } else {
        // Without /sz the largest room is taken whole; because the comparison is strict, a tie
        // keeps the earlier room.
        for (const FreeExtent& extent : extents) {
            if (!room || extent.SizeMB() > room->SizeMB())
                room = &extent;
        }
        if (room) {
            size = room->SizeMB();
            offset = room->startMB;
        }
    }
    // A largest room of 0 MB is treated the same as having no room.
    if (!room || size == 0) {
        PrintErrorLine(L"Not enough free space on disk " + std::to_wstring(disk.number + 1) + L".");
        return kToolFailed;
    }
    // Without /for the partition exists but holds no file system yet.
    const std::wstring fileSystem = command.format ? (command.ntfs ? L"NTFS" : L"FAT32") : L"";
    // The label applies only when /for formats the partition. A false result is reported as no
    // free MBR entry.
    if (!machine.AddPartition(disk, offset, size, fileSystem, command.format ? command.label : L"")) {
        PrintErrorLine(L"No free partition entry on disk " + std::to_wstring(disk.number + 1) + L".");
        return kToolFailed;
    }
    PrintLine(L"Partition of " + std::to_wstring(size) + L" MB created on disk " + std::to_wstring(disk.number + 1) + L".");
    return machine.SaveOrReport();
}

int RunGDisk(const ToolCall& call)
{
    GDiskCommand command;
    if (!Parse(call.arguments, command))
        return RefuseCommand(call, kUsage);
    // The /y check comes before the machine is loaded, so an unconfirmed command neither reads nor
    // saves any state.
    if (!command.confirmed) {
        PrintErrorLine(L"Nothing changed: confirm with /y.");
        return kToolFailed;
    }
    StickMachine machine;
    if (!machine.LoadOrReport())
        return kToolFailed;
    SimulatedDisk* disk = machine.DiskByNumber(command.disk);
    if (!disk) {
        // The message adds 1 back so that it shows the disk number the user typed.
        PrintErrorLine(L"Disk " + std::to_wstring(command.disk + 1) + L" does not exist.");
        return kToolFailed;
    }
    return command.remove ? Remove(machine, *disk, command) : Create(machine, *disk, command);
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunGDisk);
}
