// Stand-in for the QEMU emulator, in the form the USB maker's emulator test starts it:
//   qemu.exe -L "<folder>" -m 1024 -localtime (-vga std | -bios efi64.bin) -snapshot
//            -hda \\.\PhysicalDriveN  -boot c -hdb "<folder>\hd.vmdk"
// It boots nothing: it checks what a real run needs (the snapshot, so the stick is never written;
// the firmware file in the -L folder; the second disk's file), reads the stick N of the simulated
// machine without changing it, and shows a display window titled "QEMU", which it retitles now
// and then as QEMU does (grab hints). It ends when its window is closed, or after
// VARNIX_QEMU_RUN_MS milliseconds.
//
// Journal (VARNIX_DISKTOOLS_JOURNAL, as the disk tools): while it runs, lines
// "qemu.exe|event|<what>", where <what> is one of
//   boot disk N (<vendor> <product>, <size> MB) read-only, firmware <BIOS | the -bios file>
//   refused: <reason>          (nothing was opened; the exit code is 1)
//   title <text>               the title its window had when it went to retitle itself, each time
//                              it differs from the title it found the time before
//   window closed | run over
// and at its end the disk tools' line "qemu.exe|<exit code>|<arguments as received>".
//
// Environment:
//   VARNIX_MACHINE         the simulated machine whose disk -hda names (never this host's disks)
//   VARNIX_QEMU_RUN_MS     how long it runs before it ends by itself; unset: until its window closes
//   VARNIX_DISKTOOLS_FAIL  as for the disk tools, e.g. "qemu.exe:*:1": then no window opens
#include <windows.h>
#include <string>
#include "disk/SimulatedMachine.h"
#include "standins/disktools/StickMachine.h"
#include "standins/disktools/ToolCall.h"
#include "standins/qemu/QemuCommandLine.h"

namespace {
const wchar_t kUsage[] =
    L"usage: qemu.exe -L \"<folder>\" -m 1024 -localtime (-vga std | -bios efi64.bin) -snapshot "
    L"-hda \\\\.\\PhysicalDriveN -boot c -hdb \"<folder>\\hd.vmdk\"";
const wchar_t kWindowClass[] = L"SDL_app";
// The titles QEMU itself gives its display window, in turn.
const wchar_t* const kOwnTitles[] = {L"QEMU", L"QEMU - Press Ctrl+Alt+G to exit grab"};
const UINT_PTR kRetitleTimer = 1, kRunOverTimer = 2;
const UINT kRetitleMilliseconds = 700;

struct Emulator {
    std::wstring toolName;
    std::wstring screenLines;     // what the display shows
    int ownTitle = 0;
    std::wstring lastSeenTitle;
};
Emulator g_emulator;

void JournalEvent(const std::wstring& what)
{
    AppendJournalLine(g_emulator.toolName + L"|event|" + what);
}

int Refuse(const std::wstring& reason)
{
    PrintErrorLine(L"qemu: " + reason);
    JournalEvent(L"refused: " + reason);
    return kToolFailed;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What retitling shows: the title found (when another program changed it), then QEMU's next own.
void Retitle(HWND window)
{
    wchar_t title[512] = {};
    ::GetWindowTextW(window, title, 512);
    if (g_emulator.lastSeenTitle != title) {
        g_emulator.lastSeenTitle = title;
        JournalEvent(L"title " + g_emulator.lastSeenTitle);
    }
    g_emulator.ownTitle = (g_emulator.ownTitle + 1) % 2;
    ::SetWindowTextW(window, kOwnTitles[g_emulator.ownTitle]);
}

void Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::SetTextColor(dc, RGB(192, 192, 192));
    ::SetBkMode(dc, TRANSPARENT);
    ::SelectObject(dc, ::GetStockObject(ANSI_FIXED_FONT));
    RECT text = {12, 12, client.right - 12, client.bottom - 12};
    ::DrawTextW(dc, g_emulator.screenLines.c_str(), -1, &text, DT_LEFT | DT_TOP);
    ::EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kRetitleTimer) {
            Retitle(window);
        } else if (wParam == kRunOverTimer) {
            JournalEvent(L"run over");
            ::DestroyWindow(window);
        }
        return 0;
    case WM_CLOSE:
        JournalEvent(L"window closed");
        ::DestroyWindow(window);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

int ShowDisplay()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
    HWND window = ::CreateWindowExW(0, kWindowClass, kOwnTitles[0], WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                    200, 150, 656, 518, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return kToolFailed;
    // The first call takes the starter's show command (hidden, for QEMU's console); the display
    // window shows all the same, as QEMU's does.
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    ::SetTimer(window, kRetitleTimer, kRetitleMilliseconds, nullptr);
    const std::wstring runFor = EnvironmentValue(L"VARNIX_QEMU_RUN_MS");
    if (!runFor.empty())
        ::SetTimer(window, kRunOverTimer, static_cast<UINT>(_wtoi(runFor.c_str())), nullptr);
    MSG message = {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return kToolDone;
}

int RunEmulator(const ToolCall& call)
{
    g_emulator.toolName = call.toolName;
    QemuOptions options;
    std::wstring error;
    if (!ParseQemuOptions(call.arguments, options, error)) {
        PrintErrorLine(L"qemu: " + error);
        return RefuseCommand(call, kUsage);
    }
    // Without a snapshot the guest's writes would land on the stick.
    if (!options.snapshot)
        return Refuse(L"no -snapshot, the stick would be written");
    if (options.hda.empty())
        return Refuse(L"no -hda to boot");
    if (!options.bios.empty() && !IsFile(options.dataFolder + L"\\" + options.bios))
        return Refuse(L"could not load PC BIOS '" + options.bios + L"' from '" + options.dataFolder + L"'");
    if (options.bios.empty() && options.vga != L"std")
        return Refuse(L"no -bios and no -vga std");
    if (options.hdb.empty() || !IsFile(options.hdb))
        return Refuse(L"could not open '" + options.hdb + L"'");
    const int number = PhysicalDriveNumber(options.hda);
    const std::wstring machinePath = EnvironmentValue(L"VARNIX_MACHINE");
    if (number < 0 || machinePath.empty())
        return Refuse(L"could not open '" + options.hda + L"': not a disk of the simulated machine");
    // Read, never saved: the stick stays as it is.
    SimulatedMachine machine;
    if (!LoadMachineDescription(machinePath.c_str(), machine, error))
        return Refuse(L"could not read the simulated machine: " + error);
    const SimulatedDisk* disk = nullptr;
    for (const SimulatedDisk& candidate : machine.disks)
        disk = candidate.number == number ? &candidate : disk;
    if (!disk)
        return Refuse(L"could not open '" + options.hda + L"': No such file or directory");
    const std::wstring model = std::wstring(disk->vendor.begin(), disk->vendor.end()) + L" " +
                               std::wstring(disk->product.begin(), disk->product.end());
    const std::wstring firmware = options.bios.empty() ? L"BIOS" : options.bios;
    JournalEvent(L"boot disk " + std::to_wstring(number) + L" (" + model + L", " +
                 std::to_wstring(disk->sizeBytes / kMegabyte) + L" MB) read-only, firmware " + firmware);
    unsigned long long bytes = 0;
    for (const SimulatedPartition& partition : disk->partitions)
        bytes += partition.folder.empty() ? 0 : FolderBytes(partition.folder);
    g_emulator.screenLines = (options.bios.empty() ? L"SeaBIOS (stand-in)\r\n" : L"UEFI firmware " + options.bios + L" (stand-in)\r\n") +
                             std::wstring(L"\r\nBooting from Hard Disk...\r\n\r\n") + model + L", " +
                             std::to_wstring(disk->partitions.size()) + L" partition(s), " +
                             std::to_wstring(bytes) + L" bytes of files, read through a snapshot";
    return ShowDisplay();
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunEmulator);
}
