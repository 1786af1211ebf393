// RoadDriver.exe MACHINE-ROOT SCREENS: the one-key road of VarnixSim.exe driven by itself, for
// scripts/run without a display. It lays out the mbr-bios sample machine under MACHINE-ROOT as on
// a first run, starts the sample server, clicks through the wizard (pausing and continuing the
// download on the way), saves a picture of each page into SCREENS and prints what the program
// did (MachineReport.h). The program's console output goes to MACHINE-ROOT\console.txt.
#include <windows.h>
#include <cstdio>
#include <string>
#include "tests/e2e/ConsoleAside.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/MachineReport.h"
#include "tests/e2e/RoadHarness.h"

using machinereport::Utf8;

namespace {

// Control ids of the download page.
enum { kPauseId = 10113, kStateValueId = 10160 };
const DWORD kStateWait = 60000;

// Pause and continue, as a person would try them, with a picture of the paused page.
void PauseAndContinue(road::Program& program, HWND download, const std::wstring& screens)
{
    program.Click(download, kPauseId);
    if (!program.WaitForText(download, kStateValueId, L"已暂停", kStateWait)) {
        std::printf("the download could not be paused (it may have finished first)\n");
        return;
    }
    program.Screenshot(screens + L"\\5-download-paused.png");
    std::printf("paused the download, then continued it\n");
    program.Click(download, kPauseId);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: RoadDriver.exe MACHINE-ROOT SCREENS\n");
        return 2;
    }
    const std::wstring root = argv[1], screens = argv[2];
    std::wstring error;
    if (!road::PrepareRoadMachine(root, error)) {
        std::fprintf(stderr, "the sample machine could not be laid out: %s\n", Utf8(error).c_str());
        return 1;
    }
    machinereport::ForgetShortcuts();
    std::printf("the sample machine (the MBR/BIOS one, on its first run: no PE environment in its download "
                "folder yet):\n");
    machinereport::PrintText(machinereport::DrivesText());
    road::SampleServer server;
    if (!server.Start(root + L"\\server", road::RoadServerOptions())) {
        std::fprintf(stderr, "the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    std::printf("sample server on http %d, https %d\n", server.HttpPort(), server.HttpsPort());
    int result = 0;
    {
        ConsoleAside aside(root + L"\\console.txt");
        road::Program program(road::RoadEnvironment(root, server));
        std::string why;
        HWND download = program.Started() && program.MainWindow() ? road::DriveToDownloadPage(program, screens, why)
                                                                   : nullptr;
        if (download) {
            std::printf("the wizard reached the download page\n");
            if (program.WaitForText(download, kStateValueId, L"下载中", kStateWait)) {
                program.Screenshot(screens + L"\\4-download-downloading.png");
                PauseAndContinue(program, download, screens);
            }
        }
        if (!download || !road::FinishRoad(program, screens, why)) {
            std::fprintf(stderr, "the road stopped: %s\n", why.empty() ? "the program did not start" : why.c_str());
            program.Screenshot(screens + L"\\stopped.png");
            result = 1;
        } else {
            std::printf("the install question answered yes; the program closed itself for the restart\n");
        }
    }
    machinereport::PrintText(machinereport::ReportText(
        root, [&server](const std::wstring& md5) { return server.SectionWithMd5(md5); }));
    server.Stop();
    machineharness::ReleaseSampleMachine();
    return result;
}
