// Stand-in for fbinst: the UD area of a simulated disk (a folder of its own, StickMachine.h) and
// the UD pack (UdPack.h). Command forms:
//   (hdN) format --force --raw                           wipes the disk: partitions, UD area, boot code
//   (hdN) format [--fat32] [--align] [--force] --primary Pm --extended Em
//                                                        makes an empty UD area of P + E MB at the
//                                                        front; it must fit before the first partition
//   (hdN) restore                                        repairs the UD area's MBR
//   (hdN) info                                           " data size: N" lines in sectors, or
//                                                        "error: fb mbr not initialized"
//   (hdN) add NAME FILE                                  FILE into the UD area as NAME (BOOT/GRUB/MENU.LST)
//   (hdN) load PACK                                      the UD pack's files into the UD area
//   PACK output PATTERN TARGET                           the pack's members "boot/*" or "grldr" into
//                                                        TARGET ("E:/" or a folder)
//   --usbrestart                                         re-attaches the USB disks: their partitions
//                                                        are numbered afresh, the watching program re-reads
// add and load print one "." per 5 % into the first 20 cells of a console of their own, 20 dots
// over about two seconds, so that a reader polling that console sees the count grow.
#include <windows.h>
#include <string>
#include <vector>
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"
#include "standins/disktools/UdPack.h"

namespace {
const wchar_t kUsage[] =
    L"usage: fbinst (hdN) format --force --raw | (hdN) format --fat32 --align --primary 8m --extended Em | "
    L"(hdN) restore | (hdN) info | (hdN) add NAME FILE | (hdN) load PACK | PACK output PATTERN TARGET | --usbrestart";
const wchar_t kNotInitialized[] = L"error: fb mbr not initialized";
const int kDots = 20;
const DWORD kDotMilliseconds = 100;
const unsigned kSectorsPerMegabyte = 2048;

bool ParseDisk(const std::wstring& text, int& number)
{
    unsigned value = 0;
    wchar_t close = 0, rest = 0;
    if (swscanf(text.c_str(), L"(hd%u%lc%lc", &value, &close, &rest) != 2 || close != L')')
        return false;
    number = static_cast<int>(value);
    return true;
}

// "8m" or "8" → 8 (megabytes).
bool ParseMegabytes(const std::wstring& text, int& megabytes)
{
    wchar_t* end = nullptr;
    const long value = wcstol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0 || (*end && !((*end == L'm' || *end == L'M') && end[1] == 0)))
        return false;
    megabytes = static_cast<int>(value);
    return true;
}

// The dots of a running add or load, on the top row of a console of the tool's own: under Wine a
// window-less program started by one that holds a console shares that console, so it lets go first.
void ShowDots()
{
    ::FreeConsole();
    ::AllocConsole();
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    const COORD top = {0, 0};
    ::SetConsoleCursorPosition(console, top);
    // Each count stays a while, the last one too, so that a polling reader sees it.
    for (int dot = 0; dot < kDots; ++dot) {
        DWORD written = 0;
        ::WriteConsoleW(console, L".", 1, &written, nullptr);
        ::Sleep(kDotMilliseconds);
    }
    ::CloseHandle(console);
}

class Fbinst {
public:
    explicit Fbinst(const ToolCall& call) : m_call(call), m_args(call.arguments) {}

    int Run()
    {
        if (m_args.size() == 1 && SameText(m_args[0], L"--usbrestart"))
            return UsbRestart();
        if (m_args.size() == 4 && SameText(m_args[1], L"output"))
            return Extract(m_args[0], m_args[2], m_args[3]);
        int number = 0;
        if (m_args.size() < 2 || !ParseDisk(m_args[0], number))
            return RefuseCommand(m_call, kUsage);
        const std::wstring command = LowerText(m_args[1]);
        const std::vector<std::wstring> rest(m_args.begin() + 2, m_args.end());
        if (command == L"format") return WithDisk(number, [&](SimulatedDisk& disk) { return Format(disk, rest); });
        if (command == L"restore" && rest.empty()) return WithDisk(number, [&](SimulatedDisk& disk) { return Restore(disk); });
        if (command == L"info" && rest.empty()) return WithDisk(number, [&](SimulatedDisk& disk) { return Info(disk); });
        if (command == L"add" && rest.size() == 2)
            return WithDisk(number, [&](SimulatedDisk& disk) { return Add(disk, rest[0], rest[1]); });
        if (command == L"load" && rest.size() == 1)
            return WithDisk(number, [&](SimulatedDisk& disk) { return Load(disk, rest[0]); });
        return RefuseCommand(m_call, kUsage);
    }

private:
    template <typename Action>
    int WithDisk(int number, Action action)
    {
        if (!m_machine.LoadOrReport())
            return kToolFailed;
        SimulatedDisk* disk = m_machine.DiskByNumber(number);
        if (!disk) {
            PrintErrorLine(L"error: can't open drive (hd" + std::to_wstring(number) + L")");
            return kToolFailed;
        }
        return action(*disk);
    }

    int Format(SimulatedDisk& disk, const std::vector<std::wstring>& options)
    {
        bool force = false, raw = false;
        int primary = -1, extended = -1;
        for (size_t i = 0; i < options.size(); ++i) {
            const std::wstring option = LowerText(options[i]);
            if (option == L"--force") force = true;
            else if (option == L"--raw") raw = true;
            else if (option == L"--fat32" || option == L"--align") continue;
            else if (option == L"--primary" && i + 1 < options.size() && ParseMegabytes(options[i + 1], primary)) ++i;
            else if (option == L"--extended" && i + 1 < options.size() && ParseMegabytes(options[i + 1], extended)) ++i;
            else return RefuseCommand(m_call, kUsage);
        }
        if (raw) {
            if (!force || primary >= 0 || extended >= 0)
                return RefuseCommand(m_call, kUsage);
            m_machine.Wipe(disk);
            PrintLine(L"format (hd" + std::to_wstring(disk.number) + L"): done");
            return m_machine.SaveOrReport();
        }
        if (primary <= 0 || extended < 0)
            return RefuseCommand(m_call, kUsage);
        unsigned long long firstPartitionMB = disk.sizeBytes / kMegabyte;
        for (const SimulatedPartition& partition : disk.partitions)
            firstPartitionMB = std::min(firstPartitionMB, partition.offset / kMegabyte);
        const unsigned long long wanted = static_cast<unsigned long long>(primary) + extended;
        if (wanted > firstPartitionMB && !(force && disk.partitions.empty())) {
            PrintErrorLine(L"error: not enough space before the first partition (" + std::to_wstring(firstPartitionMB) +
                           L"m free, " + std::to_wstring(wanted) + L"m needed)");
            return kToolFailed;
        }
        if (wanted > disk.sizeBytes / kMegabyte) {
            PrintErrorLine(L"error: the disk is too small");
            return kToolFailed;
        }
        DeleteFolderTree(disk.udFolder);
        disk.udFolder = m_machine.NewFolder(disk, L"ud");
        disk.udPrimaryMB = primary;
        disk.udExtendedMB = extended;
        disk.udCorrupted = false;
        PrintLine(L"format (hd" + std::to_wstring(disk.number) + L"): done");
        return m_machine.SaveOrReport();
    }

    int Restore(SimulatedDisk& disk)
    {
        if (disk.udFolder.empty()) {
            PrintErrorLine(kNotInitialized);
            return kToolFailed;
        }
        disk.udCorrupted = false;
        PrintLine(L"restore (hd" + std::to_wstring(disk.number) + L"): done");
        return m_machine.SaveOrReport();
    }

    int Info(SimulatedDisk& disk)
    {
        if (disk.udFolder.empty()) {
            PrintLine(kNotInitialized);
            return kToolFailed;
        }
        if (disk.udCorrupted)
            PrintLine(L"error: fb mbr corrupted");
        PrintLine(L"disk (hd" + std::to_wstring(disk.number) + L"): fb mbr version 1.7");
        PrintLine(L"primary data size: " + std::to_wstring(disk.udPrimaryMB * kSectorsPerMegabyte));
        PrintLine(L"extended data size: " + std::to_wstring(disk.udExtendedMB * kSectorsPerMegabyte));
        return disk.udCorrupted ? kToolFailed : kToolDone;
    }

    bool UdAreaReady(const SimulatedDisk& disk)
    {
        if (disk.udFolder.empty()) {
            PrintErrorLine(kNotInitialized);
            return false;
        }
        if (disk.udCorrupted) {
            PrintErrorLine(L"error: fb mbr corrupted");
            return false;
        }
        return true;
    }

    bool Fits(const SimulatedDisk& disk, unsigned long long addedBytes)
    {
        const unsigned long long capacity = static_cast<unsigned long long>(disk.udPrimaryMB + disk.udExtendedMB) * kMegabyte;
        if (FolderBytes(disk.udFolder) + addedBytes <= capacity)
            return true;
        PrintErrorLine(L"error: not enough space in the UD area");
        return false;
    }

    int Add(SimulatedDisk& disk, const std::wstring& name, const std::wstring& file)
    {
        if (!UdAreaReady(disk))
            return kToolFailed;
        UdPackMember member;
        member.name = name;
        HANDLE source = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (source == INVALID_HANDLE_VALUE) {
            PrintErrorLine(L"error: can't open " + file);
            return kToolFailed;
        }
        char buffer[65536];
        DWORD read = 0;
        while (::ReadFile(source, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            member.bytes.append(buffer, read);
        ::CloseHandle(source);
        if (!Fits(disk, member.bytes.size()))
            return kToolFailed;
        if (!WriteUdPackMember(member, disk.udFolder)) {
            PrintErrorLine(L"error: can't write " + name);
            return kToolFailed;
        }
        ShowDots();
        return kToolDone;
    }

    int Load(SimulatedDisk& disk, const std::wstring& pack)
    {
        if (!UdAreaReady(disk))
            return kToolFailed;
        std::vector<UdPackMember> members;
        if (!ReadUdPack(pack, members)) {
            PrintErrorLine(L"error: can't open " + pack);
            return kToolFailed;
        }
        unsigned long long bytes = 0;
        for (const UdPackMember& member : members)
            bytes += member.bytes.size();
        if (!Fits(disk, bytes))
            return kToolFailed;
        for (const UdPackMember& member : members) {
            if (!WriteUdPackMember(member, disk.udFolder)) {
                PrintErrorLine(L"error: can't write " + member.name);
                return kToolFailed;
            }
        }
        ShowDots();
        return kToolDone;
    }

    int Extract(const std::wstring& pack, const std::wstring& pattern, const std::wstring& target)
    {
        std::vector<UdPackMember> members;
        if (!ReadUdPack(pack, members)) {
            PrintErrorLine(L"error: can't open " + pack);
            return kToolFailed;
        }
        // A drive letter of the simulated machine leads to its partition's folder.
        std::wstring folder = target;
        std::wstring error;
        if (m_machine.Load(error)) {
            if (const SimulatedPartition* partition = m_machine.PartitionByVolume(target))
                folder = partition->folder;
        }
        while (folder.size() > 3 && (folder.back() == L'/' || folder.back() == L'\\'))
            folder.pop_back();
        int extracted = 0;
        for (const UdPackMember& member : members) {
            if (!MemberMatches(member, pattern))
                continue;
            if (!WriteUdPackMember(member, folder)) {
                PrintErrorLine(L"error: can't write " + member.name + L" to " + target);
                return kToolFailed;
            }
            if (!member.folder)
                PrintLine(L"extract " + member.name);
            ++extracted;
        }
        if (extracted == 0) {
            PrintErrorLine(L"error: no file matches " + pattern);
            return kToolFailed;
        }
        return kToolDone;
    }

    int UsbRestart()
    {
        if (!m_machine.LoadOrReport())
            return kToolFailed;
        for (SimulatedDisk& disk : m_machine.Disks()) {
            if (disk.busType == kUsbBus)
                m_machine.Reattach(disk);
        }
        return m_machine.SaveOrReport();
    }

    const ToolCall& m_call;
    const std::vector<std::wstring>& m_args;
    StickMachine m_machine;
};

int RunFbinst(const ToolCall& call)
{
    return Fbinst(call).Run();
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunFbinst);
}
