#include "standins/disktools/StickMachine.h"
#include <tlhelp32.h>
#include <algorithm>
#include <cwctype>
#include <map>
#include "disk/MachineChangeSignal.h"
#include "standins/disktools/ToolCall.h"

namespace {
// How long a tool waits for the watching program to apply its change.
const DWORD kApplyWaitMilliseconds = 15000;
// AddPartition tries only slots 0 to 3, so with four partitions in entries it returns false.
const int kMbrEntries = 4;

std::wstring ParentFolder(const std::wstring& path)
{
    // Either separator counts, e.g. "C:\m\disk1-part1" gives "C:\m"; a path without one gives an
    // empty string.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool IsDriveRoot(const std::wstring& folder)
{
    // Any path of three characters or fewer counts as a root, e.g. "C:\", "C:" and the empty
    // string, so the folder helpers refuse them.
    return folder.size() <= 3;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int LowestFreeNumber(const SimulatedDisk& disk)
{
    // Counts up from 1 past every number in use, e.g. partitions numbered 1 and 3 give 2.
    int number = 1;
    while (std::any_of(disk.partitions.begin(), disk.partitions.end(),
                       [number](const SimulatedPartition& partition) { return partition.number == number; }))
        ++number;
    return number;
}

// A GPT disk's partitions are the stand-ins' own basic data partitions.
bool Mounted(const SimulatedDisk& disk, const SimulatedPartition& partition)
{
    return disk.style == 1 || WindowsMountsType(partition.mbrType);
}

void SetFreeSpace(SimulatedPartition& partition)
{
    // Length is cut to whole megabytes before the used size is subtracted, and the result is
    // clamped at zero; e.g. 100 MB holding 30.5 MB of files leaves 69.5.
    const double used = static_cast<double>(FolderBytes(partition.folder)) / kMegabyte;
    partition.freeMB = std::max(0.0, static_cast<double>(partition.length / kMegabyte) - used);
}

// The parents of this process, nearest first.
std::vector<DWORD> Ancestors()
{
    std::map<DWORD, DWORD> parentOf;
    // If the snapshot fails, the map stays empty, the chain is empty and SignalWatcher signals
    // nobody.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
            parentOf[entry.th32ProcessID] = entry.th32ParentProcessID;
        ::CloseHandle(snapshot);
    }
    std::vector<DWORD> chain;
    DWORD process = ::GetCurrentProcessId();
    // Stops at sixteen ancestors, at a process missing from the snapshot, at parent 0 or at a
    // process listed as its own parent, so a loop in reused ids cannot run forever.
    while (chain.size() < 16) {
        const auto found = parentOf.find(process);
        if (found == parentOf.end() || found->second == 0 || found->second == process)
            break;
        process = found->second;
        chain.push_back(process);
    }
    return chain;
}
}  // namespace

bool DeleteFolderTree(const std::wstring& folder)
{
    // A root gives false and is left alone; a folder that does not exist counts as deleted and
    // gives true.
    if (IsDriveRoot(folder) || !Exists(folder))
        return !IsDriveRoot(folder);
    // RemoveDirectoryW only removes an empty directory, so the contents go first.
    return EmptyFolder(folder) && ::RemoveDirectoryW(folder.c_str());
}

bool EmptyFolder(const std::wstring& folder)
{
    if (IsDriveRoot(folder))
        return false;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed, such as one that does not exist, counts as emptied, which
    // lets Format call this on a fresh partition.
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool all = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            all = DeleteFolderTree(path) && all;
        else
            all = ::DeleteFileW(path.c_str()) && all;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return all;
}

unsigned long long FolderBytes(const std::wstring& folder)
{
    unsigned long long total = 0;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed adds nothing, so the total is 0.
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += FolderBytes(folder + L"\\" + name);
        else
            total += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return total;
}

bool CreateFolderPath(const std::wstring& folder)
{
    // An empty path gives false, an existing one true, without creating anything.
    if (folder.empty() || Exists(folder))
        return !folder.empty();
    const std::wstring parent = ParentFolder(folder);
    // Parents are created first by recursion; a failed parent is tolerated if it exists anyway.
    if (!parent.empty() && parent != folder && !CreateFolderPath(parent) && !Exists(parent))
        return false;
    // A folder made at the same moment by another process still counts as created.
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

BYTE MbrTypeOf(const std::wstring& fileSystem)
{
    if (SameText(fileSystem, L"FAT32"))
        return 0x0C;
    if (SameText(fileSystem, L"FAT"))
        return 0x06;
    // NTFS, exFAT and any unknown or empty name all get 0x07.
    return 0x07;
}

bool WindowsMountsType(BYTE mbrType)
{
    for (BYTE known : {0x01, 0x04, 0x06, 0x07, 0x0B, 0x0C, 0x0E}) {
        if (mbrType == known)
            return true;
    }
    return false;
}

std::wstring CanonicalFileSystem(const std::wstring& name)
{
    for (const wchar_t* known : {L"FAT32", L"NTFS", L"FAT", L"exFAT"}) {
        // Returns the spelling from the list, e.g. "ntfs" gives "NTFS", and an unknown name gives
        // an empty string.
        if (SameText(name, known))
            return known;
    }
    return std::wstring();
}

bool StickMachine::Load(std::wstring& error)
{
    m_path = EnvironmentValue(L"VARNIX_MACHINE");
    // Without a path nothing is loaded, and Save would have no file to write.
    if (m_path.empty()) {
        error = L"error: no simulated machine (VARNIX_MACHINE is not set); the stand-in touches no real disk";
        return false;
    }
    std::wstring message;
    if (!LoadMachineDescription(m_path.c_str(), m_machine, message)) {
        error = L"error: " + message;
        return false;
    }
    // The copy as read is what LetterBefore, FolderBase and FreeLetter compare against after
    // m_machine changes.
    m_loaded = m_machine;
    return true;
}

SimulatedDisk* StickMachine::DiskByNumber(int number)
{
    for (SimulatedDisk& disk : m_machine.disks) {
        if (disk.number == number) {
            // Slots are filled in on each lookup, so callers always see a slot for every partition
            // of the disk they get.
            FixSlots(disk);
            return &disk;
        }
    }
    return nullptr;
}

void StickMachine::FixSlots(SimulatedDisk& disk)
{
    // A description may leave the entries to the order of its sections, as the simulated
    // storage reads it; the tools need each partition's entry.
    std::vector<bool> used;
    for (SimulatedPartition& partition : disk.partitions) {
        // A set slot is kept; a negative one takes the lowest slot not taken by an earlier
        // partition, e.g. slots 1, -1, -1 become 1, 0, 2.
        size_t slot = partition.slot >= 0 ? static_cast<size_t>(partition.slot) : 0;
        if (partition.slot < 0) {
            while (slot < used.size() && used[slot])
                ++slot;
        }
        if (slot >= used.size())
            used.resize(slot + 1, false);
        used[slot] = true;
        partition.slot = static_cast<int>(slot);
    }
}

SimulatedPartition* StickMachine::PartitionByVolume(const std::wstring& volume, SimulatedDisk** owner)
{
    // Only "E:", "E:\" and "E:/" forms match; a longer path such as "E:\dir" gives null.
    const bool letterOnly = volume.size() >= 2 && volume[1] == L':' &&
                            (volume.size() == 2 || (volume.size() == 3 && (volume[2] == L'\\' || volume[2] == L'/')));
    if (!letterOnly)
        return nullptr;
    for (SimulatedDisk& disk : m_machine.disks) {
        for (SimulatedPartition& partition : disk.partitions) {
            // Letters match without regard to case, and the first match in disk order wins.
            if (!partition.letter.empty() && std::towupper(partition.letter[0]) == std::towupper(volume[0])) {
                FixSlots(disk);
                if (owner)
                    *owner = &disk;
                return &partition;
            }
        }
    }
    return nullptr;
}

void StickMachine::Wipe(SimulatedDisk& disk)
{
    // Removing from the back keeps the index valid; each removal deletes that partition's folder
    // and reassigns letters.
    while (!disk.partitions.empty())
        RemovePartition(disk, disk.partitions.size() - 1);
    // An empty UD folder path counts as a root and is refused, so a disk without a UD area deletes
    // nothing here.
    DeleteFolderTree(disk.udFolder);
    disk.udFolder.clear();
    disk.udPrimaryMB = disk.udExtendedMB = 0;
    disk.udCorrupted = false;
    disk.bootCode.clear();
    disk.style = 0;
    disk.slots = 0;
    disk.mbrFile.clear();
}

void StickMachine::RemovePartition(SimulatedDisk& disk, size_t index)
{
    // The folder is deleted before erase, which invalidates the reference; the remaining
    // partitions keep their numbers.
    DeleteFolderTree(disk.partitions[index].folder);
    disk.partitions.erase(disk.partitions.begin() + index);
    AssignLetters(disk);
}

bool StickMachine::AddPartition(SimulatedDisk& disk, unsigned long long offsetMB, unsigned long long sizeMB,
                                const std::wstring& fileSystem, const std::wstring& label)
{
    // Takes the lowest free entry, while the number comes separately; e.g. partitions in slots 0
    // and 2 numbered 1 and 3 make the new one slot 1, number 2.
    for (int slot = 0; slot < kMbrEntries; ++slot) {
        const bool used = std::any_of(disk.partitions.begin(), disk.partitions.end(),
                                      [slot](const SimulatedPartition& p) { return p.slot == slot; });
        if (used)
            continue;
        SimulatedPartition partition;
        partition.slot = slot;
        partition.number = LowestFreeNumber(disk);
        partition.offset = offsetMB * kMegabyte;
        partition.length = sizeMB * kMegabyte;
        // The offset in sectors, e.g. 1 MB with 512-byte sectors gives 2048.
        partition.hiddenSectors = static_cast<DWORD>(partition.offset / disk.bytesPerSector);
        partition.folder = NewFolder(disk, L"part");
        disk.partitions.push_back(partition);
        // Formats the element in the vector, not the local copy, so the settings are kept.
        Format(disk.partitions.back(), fileSystem, label);
        AssignLetters(disk);
        return true;
    }
    return false;
}

void StickMachine::SetSlots(SimulatedDisk& disk, const std::vector<int>& slots)
{
    // Only the first min(partitions, slots) partitions get a new slot; sorting then makes vector
    // order entry order, and numbers are left alone.
    for (size_t i = 0; i < disk.partitions.size() && i < slots.size(); ++i)
        disk.partitions[i].slot = slots[i];
    std::sort(disk.partitions.begin(), disk.partitions.end(),
              [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
    AssignLetters(disk);
}

void StickMachine::Reattach(SimulatedDisk& disk)
{
    FixSlots(disk);
    std::sort(disk.partitions.begin(), disk.partitions.end(),
              [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
    // Numbers restart at 1 in entry order, e.g. partitions in slots 2 and 0 become 2 and 1.
    int number = 0;
    for (SimulatedPartition& partition : disk.partitions)
        partition.number = ++number;
}

void StickMachine::Format(SimulatedPartition& partition, const std::wstring& fileSystem, const std::wstring& label)
{
    // Emptying and then creating the folder means a missing folder still ends up existing and
    // empty.
    EmptyFolder(partition.folder);
    CreateFolderPath(partition.folder);
    partition.fileSystem = fileSystem;
    partition.label = label;
    partition.mbrType = MbrTypeOf(fileSystem);
    partition.recognized = true;
    SetFreeSpace(partition);
}

std::vector<FreeExtent> StickMachine::FreeExtents(const SimulatedDisk& disk) const
{
    std::vector<std::pair<unsigned long long, unsigned long long>> used;
    for (const SimulatedPartition& partition : disk.partitions)
        used.emplace_back(partition.offset / kMegabyte, (partition.offset + partition.length + kMegabyte - 1) / kMegabyte);
    std::sort(used.begin(), used.end());
    // The first megabyte holds the MBR; a UD area holds the front up to its end.
    unsigned long long position = 1;
    if (!disk.udFolder.empty())
        position = std::max<unsigned long long>(position, static_cast<unsigned long long>(disk.udPrimaryMB + disk.udExtendedMB));
    std::vector<FreeExtent> extents;
    for (const auto& [start, end] : used) {
        // Spans are walked in start order and overlaps merged by max; e.g. a 100 MB disk with
        // [1,50) and [60,80) leaves [50,60) and [80,100).
        if (start > position)
            extents.push_back({position, start});
        position = std::max(position, end);
    }
    // The disk end is rounded down, so a partial last megabyte is never offered.
    const unsigned long long diskEnd = disk.sizeBytes / kMegabyte;
    if (diskEnd > position)
        extents.push_back({position, diskEnd});
    return extents;
}

std::wstring StickMachine::FolderBase(const SimulatedDisk& disk) const
{
    const std::wstring root = EnvironmentValue(L"VARNIX_MACHINE_ROOT");
    if (!root.empty())
        return root;
    // New folders go beside the disk's folders as loaded, the UD folder first, then the first
    // partition folder, else beside the description file.
    for (const SimulatedDisk& loaded : m_loaded.disks) {
        if (loaded.number != disk.number)
            continue;
        if (!loaded.udFolder.empty())
            return ParentFolder(loaded.udFolder);
        for (const SimulatedPartition& partition : loaded.partitions) {
            if (!partition.folder.empty())
                return ParentFolder(partition.folder);
        }
    }
    return ParentFolder(m_path);
}

std::wstring StickMachine::NewFolder(const SimulatedDisk& disk, const std::wstring& kind)
{
    const std::wstring stem = FolderBase(disk) + L"\\disk" + std::to_wstring(disk.number) + L"-" + kind;
    // Counts from 1 until the name is free on the host and used by no disk's UD or partition
    // folder without regard to case, e.g. disk1-part1 taken gives disk1-part2; the chosen folder
    // is created.
    for (int count = 1;; ++count) {
        const std::wstring folder = stem + std::to_wstring(count);
        bool taken = Exists(folder);
        for (const SimulatedDisk& other : m_machine.disks) {
            taken = taken || _wcsicmp(other.udFolder.c_str(), folder.c_str()) == 0;
            for (const SimulatedPartition& partition : other.partitions)
                taken = taken || _wcsicmp(partition.folder.c_str(), folder.c_str()) == 0;
        }
        if (!taken) {
            CreateFolderPath(folder);
            return folder;
        }
    }
}

std::wstring StickMachine::FreeLetter() const
{
    // The machine is the whole world here: C: and Z: are Wine's own, the rest is the description's.
    for (wchar_t letter = L'D'; letter <= L'Y'; ++letter) {
        bool taken = false;
        for (const SimulatedDrive& drive : m_machine.drives)
            taken = taken || std::towupper(drive.letter[0]) == letter;
        // Letters held before this call count as taken too, so a letter freed just now is not
        // handed to another partition.
        for (const SimulatedMachine* machine : {&m_machine, &m_loaded}) {
            for (const SimulatedDisk& disk : machine->disks) {
                taken = taken || (!disk.mediaLetter.empty() && std::towupper(disk.mediaLetter[0]) == letter);
                for (const SimulatedPartition& partition : disk.partitions)
                    taken = taken || (!partition.letter.empty() && std::towupper(partition.letter[0]) == letter);
            }
        }
        if (!taken)
            return std::wstring(1, letter) + L":";
    }
    // Empty when D: to Y: are all taken.
    return std::wstring();
}

std::wstring StickMachine::LetterBefore(const SimulatedDisk& disk) const
{
    for (const SimulatedDisk& loaded : m_loaded.disks) {
        for (const SimulatedPartition& partition : loaded.partitions) {
            // The first lettered partition of this disk as loaded.
            if (loaded.number == disk.number && !partition.letter.empty())
                return partition.letter;
        }
    }
    return std::wstring();
}

void StickMachine::AssignLetters(SimulatedDisk& disk)
{
    // A removable disk shows only its first entry unless the machine shows every removable volume.
    if (disk.removable && !m_machine.removableVolumesAll) {
        AssignFirstEntryLetter(disk);
        return;
    }
    for (SimulatedPartition& partition : disk.partitions) {
        if (!Mounted(disk, partition)) {
            partition.letter.clear();
        } else if (partition.letter.empty()) {
            // A new mounted partition takes the disk's media letter once, clearing it, and later
            // ones take free letters; partitions that already have a letter keep it.
            partition.letter = disk.mediaLetter.empty() ? FreeLetter() : disk.mediaLetter;
            disk.mediaLetter.clear();
        }
    }
    const bool shown = std::any_of(disk.partitions.begin(), disk.partitions.end(),
                                   [](const SimulatedPartition& partition) { return !partition.letter.empty(); });
    // A removable disk showing nothing keeps the letter one of its partitions had at load.
    if (disk.removable && !shown && disk.mediaLetter.empty())
        disk.mediaLetter = LetterBefore(disk);
}

void StickMachine::AssignFirstEntryLetter(SimulatedDisk& disk)
{
    // The disk's one letter moves to whatever its first entry holds now.
    std::wstring letter = LetterBefore(disk);
    // The letter preferred is the one from load, then the first current partition letter, then the
    // media letter; every partition letter is cleared meanwhile.
    for (SimulatedPartition& partition : disk.partitions) {
        if (letter.empty() && !partition.letter.empty())
            letter = partition.letter;
        partition.letter.clear();
    }
    if (letter.empty())
        letter = disk.mediaLetter;
    disk.mediaLetter.clear();
    for (SimulatedPartition& partition : disk.partitions) {
        // Only a mounted partition in slot 0 gets the letter, e.g. when SetSlots moves another
        // partition to slot 0, that one now takes the disk's E:.
        if (partition.slot == 0 && Mounted(disk, partition))
            partition.letter = letter.empty() ? FreeLetter() : letter;
    }
    // Without a partition to show, the drive stays under its letter, empty.
    const bool shown = std::any_of(disk.partitions.begin(), disk.partitions.end(),
                                   [](const SimulatedPartition& partition) { return !partition.letter.empty(); });
    if (!shown)
        disk.mediaLetter = letter;
}

bool StickMachine::Save(std::wstring& error)
{
    std::wstring message;
    // On a write failure the watcher is not signalled.
    if (!SaveMachineDescription(m_path.c_str(), m_machine, message)) {
        error = L"error: " + message;
        return false;
    }
    SignalWatcher();
    return true;
}

bool StickMachine::LoadOrReport()
{
    std::wstring error;
    if (Load(error))
        return true;
    PrintErrorLine(error);
    return false;
}

int StickMachine::SaveOrReport()
{
    std::wstring error;
    if (Save(error))
        return kToolDone;
    PrintErrorLine(error);
    return kToolFailed;
}

void StickMachine::SignalWatcher()
{
    for (DWORD process : Ancestors()) {
        // Opening the event only tests whether this ancestor watches the machine; the handle is
        // closed at once and only the first such ancestor is signalled, waiting up to
        // kApplyWaitMilliseconds.
        HANDLE watching = ::OpenEventW(SYNCHRONIZE, FALSE, MachineAppliedEventName(process).c_str());
        if (!watching)
            continue;
        ::CloseHandle(watching);
        SignalMachineChangedAndWait(process, kApplyWaitMilliseconds);
        return;
    }
}
