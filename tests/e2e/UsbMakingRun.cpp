#include "tests/e2e/UsbMakingRun.h"
#include <algorithm>
#include <sstream>
#include <tlhelp32.h>
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ScratchFolder.h"

namespace usbrun {
namespace {
const DWORD kStepWait = 60000;
const DWORD kMakingWait = 600000;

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

void Shot(road::Program& program, const std::wstring& screens, const wchar_t* name)
{
    if (!screens.empty())
        program.Screenshot(screens + L"\\" + name);
}

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstringstream stream(text);
    std::wstring line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The tools folder the program unpacks into its work folder below TEMP, on a thread of its own
// that may still be at work when the USB mode opens: each named file is deleted once it is there
// and written whole (at most half a minute).
void RemoveTools(const std::wstring& temp, const std::vector<std::wstring>& names)
{
    std::vector<bool> removed(names.size(), false);
    for (int attempt = 0; attempt < 300; ++attempt) {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((temp + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    continue;
                for (size_t i = 0; i < names.size(); ++i) {
                    const std::wstring path = temp + L"\\" + name + L"\\tools\\" + names[i];
                    if (removed[i] || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                        continue;
                    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    removed[i] = ::DeleteFileW(path.c_str()) != FALSE;
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        if (std::find(removed.begin(), removed.end(), false) == removed.end())
            return;
        ::Sleep(100);
    }
}

// The outside tools a making left running (the ISO writer ends on its own) have ended, so that
// their journal lines are all there; at most a quarter of a minute.
void WaitForToolsToEnd()
{
    for (int attempt = 0; attempt < 150; ++attempt) {
        bool running = false;
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W process = {};
        process.dwSize = sizeof(process);
        for (BOOL more = ::Process32FirstW(snapshot, &process); more; more = ::Process32NextW(snapshot, &process))
            running = running || _wcsicmp(process.szExeFile, L"UltraISO.exe") == 0;
        ::CloseHandle(snapshot);
        if (!running)
            return;
        ::Sleep(100);
    }
}

// What a page shows in its visible controls, for a run that stopped.
std::string VisibleTexts(HWND page)
{
    std::string texts;
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[512] = {};
        if (::IsWindowVisible(child) && ::GetWindowTextW(child, text, 512) > 0)
            texts += "[" + testtext::Utf8(text) + "] ";
    }
    return texts;
}

// Drives the program from its start to the making's outcome box; the reason when it could not.
std::string DriveMaking(road::Program& program, const MakingOptions& options, const std::wstring& temp)
{
    HWND main = program.Started() ? program.MainWindow() : nullptr;
    if (!main)
        return "the program did not start";
    if (!program.WaitForPage(road::Page::SystemCheck, kStepWait))
        return "no system check page";
    // The USB mode opens once the check has enabled it.
    for (DWORD waited = 0; waited < kStepWait && !::IsWindowEnabled(::GetDlgItem(main, kModeUsbId)); waited += 100)
        ::Sleep(100);
    if (!options.removedTools.empty())
        RemoveTools(temp, options.removedTools);
    program.SetCheck(main, kModeUsbId, true);
    program.Click(main, kModeUsbId);
    HWND page = WaitForUsbPage(main);
    if (!page)
        return "the USB mode did not open";
    ::Sleep(1000);   // the list of the stick
    Shot(program, options.screens, L"1-usb-page.png");
    program.Click(page, kModeSmartId + ModeOffset(options.mode));
    program.Click(page, kMakeId);
    HWND question = program.WaitForMessageBox(kStepWait);
    if (!question)
        return "no question before the making";
    Shot(program, options.screens, L"2-question.png");
    program.Answer(question, true);
    // The question is gone before anything else is looked for: a box still closing is no outcome.
    for (DWORD waited = 0; waited < kStepWait && ::IsWindow(question) && ::IsWindowVisible(question); waited += 50)
        ::Sleep(50);
    // The OS choice when the stick could carry a system (after the page has checked its files,
    // which a loaded machine takes its time over), else the making straight away, which ends
    // with its box.
    for (DWORD waited = 0; waited < kStepWait && !program.Visible(page, kUsbOnlyId) && !program.MessageBox();
         waited += 50)
        ::Sleep(50);
    if (program.Visible(page, kUsbOnlyId)) {
        Shot(program, options.screens, L"3-os-choice.png");
        program.Click(page, kUsbOnlyId);
    }
    ::Sleep(1500);
    Shot(program, options.screens, L"4-making.png");
    HWND outcome = program.WaitForMessageBox(kMakingWait);
    if (!outcome)
        return "the making did not end with a box; the page shows: " + VisibleTexts(page);
    Shot(program, options.screens, L"5-outcome.png");
    program.Answer(outcome, true);
    // The page returns to its selection once the box is answered.
    for (DWORD waited = 0; waited < kStepWait && !program.Visible(page, kMakeId); waited += 100)
        ::Sleep(100);
    return std::string();
}
}  // namespace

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

const SimulatedPartition* PartitionInSlot(const SimulatedDisk& disk, int slot)
{
    for (const SimulatedPartition& partition : disk.partitions) {
        if (partition.slot == slot)
            return &partition;
    }
    return nullptr;
}

bool PrepareMaking(const std::wstring& root, const MakingOptions& options, MakingRun& run)
{
    std::wstring error;
    if (!machineharness::PrepareSampleMachine(options.sample, root, error)) {
        run.why = "the sample machine could not be laid out: " + testtext::Utf8(error);
        return false;
    }
    for (const std::wstring& pe : options.placedPe) {
        if (!machineharness::PlaceVerifiedPeEnvironment(root, pe, error)) {
            run.why = testtext::Utf8(error);
            return false;
        }
    }
    run.downloads = machineharness::DownloadFolder(root);
    // The program's temporary folder, which holds its work folder (and the tools a run takes away).
    ::CreateDirectoryW((root + L"\\temp").c_str(), nullptr);
    // The disk tools rewrite the machine's description: it is the run's own copy.
    run.description = root + L"\\machine.ini";
    ::CopyFileW(machineharness::MachineDescriptionPath(options.sample).c_str(), run.description.c_str(), FALSE);
    return true;
}

void RunMaking(const std::wstring& root, const MakingOptions& options, const road::SampleServer& server,
               MakingRun& run)
{
    const std::wstring boxes = root + L"\\messageboxes.journal", tools = root + L"\\disktools.journal";
    {
        std::vector<std::wstring> env = road::RoadEnvironment(root, server);
        for (std::wstring& entry : env) {
            if (entry.compare(0, 15, L"VARNIX_MACHINE=") == 0)
                entry = L"VARNIX_MACHINE=" + run.description;
        }
        env.push_back(L"VARNIX_MESSAGE_BOX_JOURNAL=" + boxes);
        env.push_back(L"VARNIX_DISKTOOLS_JOURNAL=" + tools);
        env.insert(env.end(), options.env.begin(), options.env.end());
        road::Program program(env);
        run.why = DriveMaking(program, options, root + L"\\temp");
        if (program.Started()) {
            program.PressClose();
            if (HWND close = program.WaitForMessageBox(5000))
                program.Answer(close, true);
            program.WaitForExit(30000);
        }
    }
    WaitForToolsToEnd();
    run.boxes = ReadMessageBoxJournal(boxes);
    run.toolCalls = Lines(scratch::ReadUtf8File(tools));
    std::wstring loadError;
    LoadMachineDescription(run.description.c_str(), run.machine, loadError);
}

}  // namespace usbrun
