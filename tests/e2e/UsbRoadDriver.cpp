// UsbRoadDriver.exe MACHINE-ROOT SCREENS MODE: "制作启动U盘" of VarnixSim.exe driven by itself, for
// scripts/run usb without a display. It lays out the sample machine with a 16 GB stick (E:) under
// MACHINE-ROOT, starts the sample server, opens the USB mode, chooses the making mode (smart,
// compatible, fast or iso), presses "制作启动U盘", answers the question, makes the stick without a
// system image when it is offered one, and prints what happened: every message box, every call of
// the disk tools, the stick's layout and files afterwards. A picture of each step goes to SCREENS.
#include <windows.h>
#include <cstdio>
#include <string>
#include "tests/e2e/ConsoleAside.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/MachineReport.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/MessageBoxJournalFile.h"

using machinereport::Utf8;

namespace {

void PrintFile(const char* title, const std::wstring& path)
{
    const std::string bytes = scratch::ReadBytes(path);
    std::printf("%s:\n", title);
    if (bytes.empty()) {
        std::printf("  (none)\n");
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (bytes.back() != '\n')
        std::printf("\n");
}

// Every folder and file below a folder, one line each.
void PrintTree(const std::wstring& folder, const std::wstring& shownAs)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring shown = shownAs + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::printf("  %s\\\n", Utf8(shown).c_str());
            PrintTree(folder + L"\\" + name, shown);
        } else {
            std::printf("  %s (%lu bytes)\n", Utf8(shown).c_str(), found.nFileSizeLow);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 || usbrun::ModeOffset(argv[3]) < 0) {
        std::fprintf(stderr, "usage: UsbRoadDriver.exe MACHINE-ROOT SCREENS smart|compatible|fast|iso\n");
        return 2;
    }
    const std::wstring root = argv[1], screens = argv[2], mode = argv[3];
    usbrun::MakingOptions options;
    options.mode = mode;
    options.screens = screens;
    usbrun::MakingRun run;
    if (!usbrun::PrepareMaking(root, options, run)) {
        std::fprintf(stderr, "%s\n", run.why.c_str());
        return 1;
    }
    std::printf("the sample machine with a 16 GB stick (E:):\n");
    machinereport::PrintText(machinereport::DrivesText());
    road::SampleServer server;
    if (!server.Start(root + L"\\server", {})) {
        std::fprintf(stderr, "the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    {
        ConsoleAside aside(root + L"\\console.txt");
        usbrun::RunMaking(root, options, server, run);
    }
    int result = 0;
    if (!run.why.empty()) {
        std::fprintf(stderr, "the making stopped: %s\n", run.why.c_str());
        result = 1;
    }
    std::printf("\n");
    for (const NotedBox& box : run.boxes)
        std::printf("message box (type 0x%02X%s): %s\n", box.type, box.autoClose ? ", closes by itself" : "",
                    Utf8(box.text).c_str());
    PrintFile("\nthe disk tools' calls (tool|exit code|arguments)", root + L"\\disktools.journal");
    PrintFile("\nthe machine's description afterwards (the stick is disk 1)", run.description);
    // The stick's partitions and UD area are folders of the machine's root beside the fixed disk's.
    std::printf("\nthe stick's folders (partitions and UD area):\n");
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((root + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            const bool machineFolder = name == L"system" || name == L"data" || name == L"server" || name == L"temp" ||
                                       name == L"profile" || name == L"." || name == L"..";
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !machineFolder) {
                std::printf("  %s\\\n", Utf8(name).c_str());
                PrintTree(root + L"\\" + name, L"  " + name);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    server.Stop();
    machineharness::ReleaseSampleMachine();
    return result;
}
