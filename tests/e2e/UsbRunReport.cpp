/*
 * Turns a finished run and the machine description into wide text for the usb driver to print: the
 * message boxes, the layout of every USB disk, and file trees. All lines go through Format, and
 * every tree comes from AppendTree, which TreeText and StickFoldersText share. Disks whose bus
 * type is not kBusUsb are skipped, so fixed disks and machine folders that belong to no stick
 * partition never appear.
 */
#include "tests/e2e/UsbRunReport.h"
#include <cmath>
#include <cstdarg>
#include <cwchar>

namespace usbrun {
namespace {
const int kBusUsb = 7;   // STORAGE_BUS_TYPE BusTypeUsb
// Sizes are divided by this with integer division, so fractions of a megabyte are dropped.
const ULONGLONG kMegabyte = 1024 * 1024;

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t text[512];
    va_list arguments;
    va_start(arguments, format);
    // Output is cut at 511 characters; the explicit terminator below is needed because a cut-off
    // _vsnwprintf leaves the buffer unterminated.
    _vsnwprintf(text, 511, format, arguments);
    va_end(arguments);
    text[511] = 0;
    return text;
}

std::wstring Wide(const std::string& ascii)
{
    // Widens each byte on its own, so only ASCII product names come out right.
    return std::wstring(ascii.begin(), ascii.end());
}

void AppendTree(const std::wstring& folder, const std::wstring& shownAs, std::wstring& text)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed adds nothing to the text.
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring shown = shownAs + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A directory's line, ending in a backslash, comes before its contents; entries follow
            // the order FindNextFileW returns them.
            text += L"    " + shown + L"\\\n";
            AppendTree(folder + L"\\" + name, shown, text);
        } else {
            text += Format(L"    %ls (%lu bytes)\n", shown.c_str(), found.nFileSizeLow);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// A folder of the machine by its name below root, as the description names it.
std::wstring ShownFolder(const std::wstring& folder, const std::wstring& root)
{
    // Drops root and the following backslash: root "C:\r" and folder "C:\r\disk1-part3" give
    // "disk1-part3". The match ignores case, and a folder outside root is shown whole.
    if (folder.size() > root.size() && _wcsnicmp(folder.c_str(), root.c_str(), root.size()) == 0)
        return folder.substr(root.size() + 1);
    return folder;
}
}  // namespace

std::wstring TreeText(const std::wstring& folder, const std::wstring& shownAs)
{
    std::wstring text;
    AppendTree(folder, shownAs, text);
    return text;
}

std::wstring BoxesText(const MakingRun& run)
{
    std::wstring text;
    for (size_t i = 0; i < run.boxes.size(); ++i) {
        const NotedBox& box = run.boxes[i];
        // Boxes from index closedAt onward came from the run closing the program. With three boxes
        // and closedAt 2, only the third is marked; closedAt equal to the box count marks none.
        const wchar_t* whose = i >= run.closedAt ? L"the run closing the program, answered yes: " : L"";
        text += Format(L"message box (type 0x%02X%ls): ", box.type, box.autoClose ? L", closes by itself" : L"") +
                whose + box.text + L"\n";
    }
    return text.empty() ? L"message boxes: (none)\n" : text;
}

std::wstring StickLayoutText(const SimulatedMachine& machine)
{
    std::wstring text;
    for (const SimulatedDisk& disk : machine.disks) {
        if (disk.busType != kBusUsb)
            continue;
        text += Format(L"disk %d, %ls (USB%ls), %llu MB, %ls", disk.number, Wide(disk.product).c_str(),
                       disk.removable ? L", removable" : L"", disk.sizeBytes / kMegabyte,
                       disk.style == 1 ? L"GPT" : disk.style == 2 ? L"no partition table" : L"MBR");
        if (!disk.udFolder.empty())
            text += Format(L", UD area %d MB + %d MB", disk.udPrimaryMB, disk.udExtendedMB);
        text += L"\n";
        for (const SimulatedPartition& partition : disk.partitions) {
            // freeMB is floored before %.0f, so 15085.97 prints as 15085 instead of rounding up to
            // 15086.
            text += Format(L"  entry %d: %ls %ls \"%ls\", type 0x%02X, from %llu MB, %llu MB, %.0f MB free%ls\n",
                           partition.slot, partition.letter.empty() ? L"(no letter)" : partition.letter.c_str(),
                           partition.fileSystem.c_str(), partition.label.c_str(), partition.mbrType,
                           partition.offset / kMegabyte, partition.length / kMegabyte, std::floor(partition.freeMB),
                           partition.active ? L", active" : L"");
        }
    }
    return text.empty() ? L"  (no USB disk)\n" : text;
}

std::wstring StickFoldersText(const SimulatedMachine& machine, const std::wstring& root)
{
    std::wstring text;
    for (const SimulatedDisk& disk : machine.disks) {
        if (disk.busType != kBusUsb)
            continue;
        for (const SimulatedPartition& partition : disk.partitions) {
            const std::wstring shown = ShownFolder(partition.folder, root);
            text += Format(L"  %ls\\ (disk %d entry %d, %ls \"%ls\")\n", shown.c_str(), disk.number, partition.slot,
                           partition.letter.empty() ? L"no letter" : partition.letter.c_str(), partition.label.c_str());
            AppendTree(partition.folder, shown, text);
        }
        if (!disk.udFolder.empty()) {
            const std::wstring shown = ShownFolder(disk.udFolder, root);
            text += Format(L"  %ls\\ (disk %d, its UD area)\n", shown.c_str(), disk.number);
            AppendTree(disk.udFolder, shown, text);
        }
    }
    return text.empty() ? L"  (none)\n" : text;
}

}  // namespace usbrun
