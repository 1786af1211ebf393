// UsbRoadDriver.exe MACHINE-ROOT SCREENS MODE [--person]: "制作启动U盘" of VarnixSim.exe, for
// scripts/run usb. It lays out the sample machine with a 16 GB stick (E:) under MACHINE-ROOT,
// starts the sample server, opens the USB mode, presses the radio of the making mode (smart,
// compatible, fast or iso), presses "制作启动U盘", answers the question, makes the stick without a
// system image when it is offered one, and prints what happened: every message box, every call of
// the disk tools, the stick's layout and files afterwards. A picture of each step goes to SCREENS,
// the making's while it runs.
// MODE "upgrade": a compatible making, two files of the user put on the stick's data partition,
// then "无损升级" (pictures in SCREENS\upgrade); what is printed is the upgrade's, and whether the
// user's files are unchanged.
// --person: the program is only started, for a person to click on the display, and the same is
// printed once it ends; for "upgrade" the stick is one a compatible making left (usb-ud-stick),
// with the user's two files on its data partition.
#include <windows.h>
#include <cstdio>
#include <map>
#include <string>
#include "tests/e2e/ConsoleAside.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/MachineReport.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/e2e/UsbRunReport.h"
#include "tests/support/MessageBoxJournalFile.h"
#include "tests/support/ScratchFolder.h"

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

// Two files of a user on the data partition (MBR entry 0 of the stick), their bytes as written.
std::map<std::wstring, std::string> PutUserFiles(const usbrun::MakingRun& run)
{
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    const SimulatedPartition* data = stick ? usbrun::PartitionInSlot(*stick, 0) : nullptr;
    if (!data)
        return {};
    ::CreateDirectoryW((data->folder + L"\\照片").c_str(), nullptr);
    scratch::WriteBytes(data->folder + L"\\工作报告.txt", "a report the user keeps on the stick\r\n");
    scratch::WriteBytes(data->folder + L"\\照片\\2021.jpg", std::string(200000, '\x5A'));
    std::printf("\nthe user's files put on the data partition (%s):\n", Utf8(data->letter).c_str());
    machinereport::PrintText(usbrun::TreeText(data->folder, data->letter));
    return usbrun::FilesBelow(data->folder);
}

// The machine as its description stands before a run of the program.
void LoadMachineDescriptionOf(usbrun::MakingRun& run)
{
    std::wstring error;
    LoadMachineDescription(run.description.c_str(), run.machine, error);
}

void PrintDataKept(const usbrun::MakingRun& run, const std::map<std::wstring, std::string>& before)
{
    const SimulatedDisk* stick = usbrun::DiskNumbered(run.machine, 1);
    const SimulatedPartition* data = stick ? usbrun::PartitionInSlot(*stick, 0) : nullptr;
    if (!data) {
        std::printf("\nthe stick has no partition in its first entry any more\n");
        return;
    }
    const bool same = usbrun::FilesBelow(data->folder) == before;
    std::printf("\nthe user's files on the data partition (%s, label %s): %s\n", Utf8(data->letter).c_str(),
                Utf8(data->label).c_str(), same ? "unchanged" : "CHANGED");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool byPerson = argc == 5 && std::wstring(argv[4]) == L"--person";
    const bool upgrade = argc >= 4 && std::wstring(argv[3]) == L"upgrade";
    if ((argc != 4 && !byPerson) || (!upgrade && usbrun::ModeOffset(argv[3]) < 0)) {
        std::fprintf(stderr,
                     "usage: UsbRoadDriver.exe MACHINE-ROOT SCREENS smart|compatible|fast|iso|upgrade [--person]\n");
        return 2;
    }
    const std::wstring root = argv[1], screens = argv[2], mode = argv[3];
    usbrun::MakingOptions options;
    options.mode = upgrade ? L"compatible" : mode;
    options.screens = screens;
    if (byPerson && upgrade)
        options.sample = L"usb-ud-stick";
    usbrun::MakingRun run;
    if (!usbrun::PrepareMaking(root, options, run)) {
        std::fprintf(stderr, "%s\n", run.why.c_str());
        return 1;
    }
    std::printf("the sample machine with a 16 GB stick (E:)%s:\n",
                byPerson && upgrade ? ", made by a compatible making" : "");
    machinereport::PrintText(machinereport::DrivesText());
    road::SampleServer server;
    if (!server.Start(root + L"\\server", {})) {
        std::fprintf(stderr, "the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    int result = 0;
    std::map<std::wstring, std::string> userFiles;
    if (byPerson) {
        if (upgrade) {
            LoadMachineDescriptionOf(run);
            userFiles = PutUserFiles(run);
            options.upgrade = true;
        }
        std::printf("\nVarnixSim.exe: open \"U盘启动\", %s\n",
                    upgrade ? "press \"无损升级\"" : ("choose " + Utf8(mode) + ", press \"制作启动U盘\"").c_str());
        options.byPerson = true;
        ConsoleAside aside(root + L"\\console.txt");
        usbrun::RunMaking(root, options, server, run);
    } else {
        {
            ConsoleAside aside(root + L"\\console.txt");
            usbrun::RunMaking(root, options, server, run);
        }
        if (!run.why.empty()) {
            std::fprintf(stderr, "the making stopped: %s\n", run.why.c_str());
            result = 1;
        }
        if (upgrade && result == 0) {
            std::printf("\nthe compatible making:\n");
            machinereport::PrintText(usbrun::BoxesText(run));
            userFiles = PutUserFiles(run);
            options.upgrade = true;
            options.screens = screens + L"\\upgrade";
            ::CreateDirectoryW(options.screens.c_str(), nullptr);
            std::printf("\n\"无损升级\" of the stick:\n");
            {
                ConsoleAside aside(root + L"\\console.txt");
                usbrun::RunMaking(root, options, server, run);
            }
            if (!run.why.empty()) {
                std::fprintf(stderr, "the upgrade stopped: %s\n", run.why.c_str());
                result = 1;
            }
        }
    }
    std::printf("\n");
    if (!run.modeShown.empty())
        std::printf("the making mode chosen: %s\n", Utf8(run.modeShown).c_str());
    if (!run.firstStatus.empty())
        std::printf("the first status line of the %s: %s\n", upgrade ? "upgrade" : "making",
                    Utf8(run.firstStatus).c_str());
    machinereport::PrintText(usbrun::BoxesText(run));
    PrintFile("\nthe disk tools' calls (tool|exit code|arguments)", root + L"\\disktools.journal");
    std::printf("\nthe stick afterwards:\n");
    machinereport::PrintText(usbrun::StickLayoutText(run.machine));
    std::printf("\nthe stick's folders (partitions and UD area):\n");
    machinereport::PrintText(usbrun::StickFoldersText(run.machine, root));
    if (upgrade)
        PrintDataKept(run, userFiles);
    server.Stop();
    machineharness::ReleaseSampleMachine();
    return result;
}
