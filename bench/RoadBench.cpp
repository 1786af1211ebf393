// RoadBench.exe: the one-key road with a 1 GiB image, from the click on Next of the OS choice to
// the task file written, beside the plain tools (curl -o and md5sum, one file after another)
// that bench/RoadBench.py timed natively on the same files. Prints the ratio and the download
// page's own overhead per file (preparation, link start, move and checks before verification),
// read from the program's log.
//   RoadBench.exe --external NAME=URL|MD5 ... --reference-seconds S
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Long enough for the 1 GiB road on a slow machine; past it the bench gives up and says why.
const DWORD kRoadWait = 600000;

std::string Utf8(const std::wstring& text)
{
    std::string bytes(static_cast<size_t>(
                          ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(bytes.empty() ? 0 : bytes.size() - 1);
    return bytes;
}

// The visible texts of a window's children, "[text] [text]".
std::string VisibleTexts(HWND window)
{
    std::string texts;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[512] = {};
        if (::IsWindowVisible(child) && ::GetWindowTextW(child, text, 512) > 0)
            texts += "[" + Utf8(text) + "] ";
    }
    return texts;
}

// The program's state when the bench gives up: ended or not, the page it shows and what that says,
// the box over it.
std::string WhatTheProgramDoes(road::Program& program, double seconds, bool answered)
{
    char head[160];
    DWORD exitCode = 0;
    if (program.WaitForExit(0, &exitCode)) {
        std::snprintf(head, sizeof(head), "after %.1f s the program had ended (exit code %lu)%s", seconds, exitCode,
                      answered ? ", a box answered" : ", no box answered");
        return head;
    }
    std::snprintf(head, sizeof(head), "after %.1f s the program was still running%s; ", seconds,
                  answered ? ", a box answered" : ", no box answered");
    std::string state = head;
    const struct { road::Page page; const char* name; } pages[] = {
        {road::Page::SystemCheck, "system check"}, {road::Page::UserFolders, "user folders"},
        {road::Page::OsChoice, "OS choice"}, {road::Page::Download, "download"}, {road::Page::FinalStep, "final step"}};
    bool shown = false;
    for (const auto& page : pages) {
        if (HWND window = program.ShownPage(page.page)) {
            state += "it shows the " + std::string(page.name) + " page: " + VisibleTexts(window);
            shown = true;
        }
    }
    if (!shown)
        state += "it shows none of the wizard's pages";
    if (HWND box = program.MessageBox())
        state += "; a box is up: " + VisibleTexts(box);
    return state;
}

// Every file of that name below a folder, for a task file written elsewhere than expected.
void FindFiles(const std::wstring& folder, const std::wstring& name, std::vector<std::wstring>& found)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring child = entry.cFileName;
        if (child == L"." || child == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FindFiles(folder + L"\\" + child, name, found);
        else if (_wcsicmp(child.c_str(), name.c_str()) == 0)
            found.push_back(folder + L"\\" + child);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

std::string LastLines(const std::string& text, size_t count)
{
    size_t at = text.size();
    for (size_t lines = 0; at > 0 && lines <= count;) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
        ++lines;
    }
    return text.substr(at == 0 ? 0 : at + 1);
}

void PrintLines(const char* title, const std::string& text)
{
    std::printf("%s:%s\n%s%s", title, text.empty() ? " (none)" : "", text.c_str(),
                text.empty() || text.back() == '\n' ? "" : "\n");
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
    const std::wstring boxJournal = root + L"\\messageboxes.journal";
    double ours = 0, filesSeconds = 0, finalSeconds = 0;
    bool done = false;
    std::string doing;   // what the program was doing when the bench gave up
    {
        std::vector<std::wstring> env = road::RoadEnvironment(root, server);
        env.push_back(L"VARNIX_MESSAGE_BOX_JOURNAL=" + boxJournal);
        // This program lives in <build>\bench\, the simulated program in <build>\bin\.
        road::Program program(env, testsupport::TestProgramDir() + L"..\\bin\\VarnixSim.exe");
        std::string why;
        HWND choice = program.MainWindow() ? road::DriveToOsChoice(program, L"", why, false) : nullptr;
        if (!choice) {
            doing = "it was not driven to the OS choice: " + (why.empty() ? std::string("no main window") : why);
        } else {
            LARGE_INTEGER start, end, asked = {};
            ::QueryPerformanceCounter(&start);
            program.Click(choice, 10109);
            // The install question is answered at once; the clock stops at the task file.
            bool answered = false;
            const DWORD began = ::GetTickCount();
            while (::GetTickCount() - began < kRoadWait && !program.WaitForExit(0)) {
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
            if (!done)
                doing = WhatTheProgramDoes(program, ours, answered);
        }
        if (!done) {
            std::vector<std::wstring> elsewhere;
            FindFiles(root, L"autotask.conf", elsewhere);
            for (const std::wstring& path : elsewhere)
                doing += "; a task file was written at " + Utf8(path) + " instead of " + Utf8(taskFile);
        }
        program.WaitForExit(60000);
    }
    const std::string log = scratch::ReadBytes(downloads + L"\\日志.txt");
    const std::string requests = server.RequestLog();
    server.Stop();
    machineharness::ReleaseSampleMachine();
    if (!done) {
        std::printf("road: the road did not reach the task file: %s\n", doing.c_str());
        PrintLines("road: the boxes it showed", scratch::ReadBytes(boxJournal));
        PrintLines("road: the sample server's last requests", LastLines(requests, 12));
        PrintLines("road: the program's log", log);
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
