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
#include "tests/support/MessageBoxJournalFile.h"

using machinereport::Utf8;

namespace {

// Ids of the main window and the USB page.
enum {
    kModeUsbId = 10105, kUsbListId = 10608, kMakeId = 10601, kUsbOnlyId = 10603, kModeSmartId = 10610,
};
const DWORD kStepWait = 60000;
const DWORD kMakingWait = 600000;

int ModeOffset(const std::wstring& mode)
{
    if (mode == L"compatible")
        return 1;
    if (mode == L"fast")
        return 2;
    if (mode == L"iso")
        return 3;
    return mode == L"smart" || mode.empty() ? 0 : -1;
}

// The USB page: the visible child of the main window that holds the USB list.
HWND UsbPage(HWND main)
{
    for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::IsWindowVisible(child) && ::GetDlgItem(child, kUsbListId))
            return child;
    }
    return nullptr;
}

HWND WaitForUsbPage(HWND main)
{
    for (DWORD waited = 0; waited < kStepWait; waited += 100) {
        if (HWND page = UsbPage(main))
            return page;
        ::Sleep(100);
    }
    return nullptr;
}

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
    if (argc != 4 || ModeOffset(argv[3]) < 0) {
        std::fprintf(stderr, "usage: UsbRoadDriver.exe MACHINE-ROOT SCREENS smart|compatible|fast|iso\n");
        return 2;
    }
    const std::wstring root = argv[1], screens = argv[2], mode = argv[3];
    std::wstring error;
    if (!machineharness::PrepareSampleMachine(L"usb-stick", root, error)) {
        std::fprintf(stderr, "the sample machine could not be laid out: %s\n", Utf8(error).c_str());
        return 1;
    }
    // The disk tools rewrite the machine's description: it is the run's own copy.
    const std::wstring description = root + L"\\machine.ini";
    ::CopyFileW(machineharness::MachineDescriptionPath(L"usb-stick").c_str(), description.c_str(), FALSE);
    std::printf("the sample machine with a 16 GB stick (E:):\n");
    machinereport::PrintText(machinereport::DrivesText());
    road::SampleServer server;
    if (!server.Start(root + L"\\server", {})) {
        std::fprintf(stderr, "the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    const std::wstring boxes = root + L"\\messageboxes.journal", tools = root + L"\\disktools.journal";
    int result = 0;
    {
        ConsoleAside aside(root + L"\\console.txt");
        std::vector<std::wstring> env = road::RoadEnvironment(root, server);
        for (std::wstring& entry : env) {
            if (entry.compare(0, 15, L"VARNIX_MACHINE=") == 0)
                entry = L"VARNIX_MACHINE=" + description;
        }
        env.push_back(L"VARNIX_MESSAGE_BOX_JOURNAL=" + boxes);
        env.push_back(L"VARNIX_DISKTOOLS_JOURNAL=" + tools);
        road::Program program(env);
        std::string why;
        HWND main = program.Started() ? program.MainWindow() : nullptr;
        HWND check = main ? program.WaitForPage(road::Page::SystemCheck, kStepWait) : nullptr;
        HWND page = nullptr;
        if (check) {
            // The USB mode opens once the check has enabled it.
            for (DWORD waited = 0; waited < kStepWait && !::IsWindowEnabled(::GetDlgItem(main, kModeUsbId)); waited += 100)
                ::Sleep(100);
            program.SetCheck(main, kModeUsbId, true);
            program.Click(main, kModeUsbId);
            page = WaitForUsbPage(main);
        }
        if (!page) {
            why = main ? "the USB mode did not open" : "the program did not start";
        } else {
            ::Sleep(1000);   // the list of the stick
            program.Screenshot(screens + L"\\1-usb-page.png");
            program.Click(page, kModeSmartId + ModeOffset(mode));
            program.Click(page, kMakeId);
            HWND question = program.WaitForMessageBox(kStepWait);
            if (!question) {
                why = "no question before the making";
            } else {
                program.Screenshot(screens + L"\\2-question.png");
                program.Answer(question, true);
                ::Sleep(1000);
                if (::IsWindowVisible(::GetDlgItem(page, kUsbOnlyId))) {
                    program.Screenshot(screens + L"\\3-os-choice.png");
                    std::printf("offered a system image: making the stick without one (\"仅制作U盘带\")\n");
                    program.Click(page, kUsbOnlyId);
                }
                ::Sleep(1500);
                program.Screenshot(screens + L"\\4-making.png");
                HWND outcome = program.WaitForMessageBox(kMakingWait);
                if (!outcome) {
                    why = "the making did not end with a box";
                } else {
                    program.Screenshot(screens + L"\\5-outcome.png");
                    program.Answer(outcome, true);
                    // The page returns to its selection once the box is answered.
                    for (DWORD waited = 0; waited < kStepWait && !program.Visible(page, kMakeId); waited += 100)
                        ::Sleep(100);
                }
            }
        }
        if (!why.empty()) {
            std::fprintf(stderr, "the making stopped: %s\n", why.c_str());
            result = 1;
        }
        if (main) {
            program.PressClose();
            if (HWND close = program.WaitForMessageBox(5000))
                program.Answer(close, true);
            program.WaitForExit(30000);
        }
    }
    std::printf("\n");
    for (const NotedBox& box : ReadMessageBoxJournal(boxes))
        std::printf("message box (type 0x%02X%s): %s\n", box.type, box.autoClose ? ", closes by itself" : "",
                    Utf8(box.text).c_str());
    PrintFile("\nthe disk tools' calls (tool|exit code|arguments)", tools);
    PrintFile("\nthe machine's description afterwards (the stick is disk 1)", description);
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
