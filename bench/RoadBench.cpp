// RoadBench.exe: the one-key road with a 1 GiB image, from the click on Next of the OS choice to
// the task file written, beside the plain tools (curl -o and md5sum, one file after another)
// that bench/RoadBench.py timed natively on the same files. Prints the ratio and the download
// page's own overhead per file (preparation, link start, move and checks before verification),
// read from the program's log.
//   RoadBench.exe --external NAME=URL|MD5 ... --reference-seconds S
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/ScratchFolder.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The sum and count of the numbers that follow marker on the log's lines ("... (12.5 ms)").
void SumAfter(const std::string& log, const std::string& marker, double& sum, int& count)
{
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        sum += std::atof(log.c_str() + at + marker.size());
        ++count;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> options;
    double referenceSeconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i], value = argv[i + 1];
        if (name == L"--external")
            options.insert(options.end(), {"--external", std::string(value.begin(), value.end())});
        else if (name == L"--reference-seconds")
            referenceSeconds = _wtof(value.c_str());
    }
    scratch::Folder machine(L"varnix-roadbench");
    const std::wstring root = machine.Path();
    std::wstring error;
    if (!road::PrepareRoadMachine(root, error)) {
        std::printf("road: the sample machine could not be laid out\n");
        return 1;
    }
    road::SampleServer server;
    if (!server.Start(root + L"\\server", options)) {
        std::printf("road: the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    const std::wstring downloads = root + L"\\data\\" + machineharness::ReadOemValues().dirName;
    const std::wstring taskFile = downloads + L"\\autotask.conf";
    double ours = 0, filesSeconds = 0, finalSeconds = 0;
    bool done = false;
    {
        // This program lives in <build>\bench\, the simulated program in <build>\bin\.
        road::Program program(road::RoadEnvironment(root, server), testsupport::TestProgramDir() + L"..\\bin\\VarnixSim.exe");
        HWND check = program.MainWindow() ? program.WaitForPage(road::Page::SystemCheck, 60000) : nullptr;
        // The check has ended when its last row, the network state, is written.
        for (int i = 0; check && i < 1200 && (!program.Enabled(check, 10109) || program.Text(check, 10149).empty()); ++i)
            ::Sleep(50);
        if (!check || !program.Enabled(check, 10109))
            std::printf("road: the system check did not end (%s)\n", check ? "still checking" : "no page");
        if (check) {
            program.Click(check, 10109);
            if (HWND folders = program.WaitForPage(road::Page::UserFolders, 60000)) {
                program.Click(folders, 10109);
                if (HWND choice = program.WaitForPage(road::Page::OsChoice, 60000)) {
                    LARGE_INTEGER start, end, asked = {};
                    ::QueryPerformanceCounter(&start);
                    program.Click(choice, 10109);
                    // The install question is answered at once; the clock stops at the task file.
                    bool answered = false;
                    for (int i = 0; i < 150000 && !program.WaitForExit(0); ++i) {
                        if (!answered) {
                            if (HWND box = program.MessageBox()) {
                                ::QueryPerformanceCounter(&asked);
                                program.Answer(box, true);
                                answered = true;
                            }
                        }
                        if (::GetFileAttributesW(taskFile.c_str()) != INVALID_FILE_ATTRIBUTES)
                            break;
                        ::Sleep(2);
                    }
                    ::QueryPerformanceCounter(&end);
                    ours = Seconds(start, end);
                    if (answered) {
                        filesSeconds = Seconds(start, asked);
                        finalSeconds = Seconds(asked, end);
                    }
                    done = ::GetFileAttributesW(taskFile.c_str()) != INVALID_FILE_ATTRIBUTES;
                    if (!done) {
                        if (HWND page = program.ShownPage(road::Page::Download))
                            std::printf("road: the download page says %ls / %ls\n", program.Text(page, 10150).c_str(),
                                        program.Text(page, 10160).c_str());
                    }
                    program.WaitForExit(60000);
                }
            }
        }
    }
    const std::string log = scratch::ReadBytes(downloads + L"\\日志.txt");
    server.Stop();
    machineharness::ReleaseSampleMachine();
    if (!done) {
        std::printf("road: the road did not reach the task file; the program's log:\n%s\n", log.c_str());
        return 1;
    }
    double preparation = 0, start = 0, move = 0;
    int files = 0, starts = 0, moves = 0, preparations = 0;
    SumAfter(log, " file(s) to fetch (preparation ", preparation, preparations);
    for (size_t at = log.find(" file(s) to fetch"); at != std::string::npos; at = std::string::npos) {
        size_t begin = log.rfind("download: ", at);
        files = begin == std::string::npos ? 0 : std::atoi(log.c_str() + begin + 10);
    }
    SumAfter(log, " started (", start, starts);
    SumAfter(log, " moved into place and checked (", move, moves);
    std::printf("road, click on Next to task file, %d files (1 GiB image): ours %.2f s, curl -o + md5sum %.2f s: "
                "ratio %.2fx (goal >= 1.1x)\n",
                files, ours, referenceSeconds, ours > 0 ? referenceSeconds / ours : 0.0);
    std::printf("road, of which: files fetched and verified %.2f s (until the install question), final step %.2f s\n",
                filesSeconds, finalSeconds);
    if (files > 0 && starts > 0 && moves > 0)
        std::printf("road, the page's own overhead per file: %.1f ms (preparation %.1f + link start %.1f + move and "
                    "checks %.1f)\n",
                    preparation / files + start / starts + move / moves, preparation / files, start / starts,
                    move / moves);
    return 0;
}
