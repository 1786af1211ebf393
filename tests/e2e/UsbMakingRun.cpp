#include "tests/e2e/UsbMakingRun.h"
#include <algorithm>
#include <sstream>
#include <tlhelp32.h>
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Waiting.h"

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
    HWND page = nullptr;
    waiting::WaitFor([&] { return (page = UsbPage(main)) != nullptr; }, kStepWait, "the USB page", 100);
    return page;
}

// The box is gone (closing, it is still a window for a moment).
void WaitUntilGone(HWND box)
{
    waiting::WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, kStepWait,
                     "the box answered to go away");
}

void Shot(road::Program& program, const std::wstring& screens, const wchar_t* name)
{
    if (!screens.empty())
        program.Screenshot(screens + L"\\" + name);
}

// The busy face's two status lines (upper, then lower), joined by " / "; empty while they show
// nothing, as they do outside a job. They have no id: they are the page's visible texts at their
// places.
std::wstring StatusLines(HWND page)
{
    std::wstring upper, lower;
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[16] = {}, text[512] = {};
        if (!::IsWindowVisible(child) || !::GetClassNameW(child, kind, 16) || _wcsicmp(kind, L"Static") != 0 ||
            ::GetWindowTextW(child, text, 512) <= 0)
            continue;
        RECT rect;
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
        if (rect.top == 180)
            upper = text;
        else if (rect.top == 215)
            lower = text;
    }
    return lower.empty() ? upper : upper + L" / " + lower;
}

// The picture of a job at work, taken as soon as its first status line shows (the quick ones end
// within a second); the line is kept for the report. No picture when the outcome box came first.
void ShotWhileBusy(road::Program& program, HWND page, const MakingOptions& options, const wchar_t* name,
                   MakingRun& run)
{
    std::wstring status;
    waiting::WaitFor([&] { return !(status = StatusLines(page)).empty() || program.MessageBox(); }, kMakingWait,
                     "the job's first status line or its box", 10);
    run.firstStatus = status;
    if (!status.empty() && !options.screens.empty())
        program.Screenshot(options.screens + L"\\" + name, 50);
}

// The making mode whose radio is checked, empty when none is.
std::wstring CheckedMode(HWND page)
{
    for (int offset = 0; offset < 4; ++offset) {
        if (::SendMessageW(::GetDlgItem(page, kModeSmartId + offset), BM_GETCHECK, 0, 0) == BST_CHECKED)
            return ModeName(offset);
    }
    return std::wstring();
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
    waiting::NoteTimeout("the tools to take away to be unpacked", 30000);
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
    waiting::NoteTimeout("the ISO writer's end", 15000);
}

using waiting::VisibleTexts;

// The main window's debug switch: a right double click in the header's corner, then its box.
std::string TurnDebugModeOn(road::Program& program, HWND main)
{
    ::PostMessageW(main, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(880, 70));
    HWND box = program.WaitForMessageBox(kStepWait);
    if (!box)
        return "the debug switch showed no box";
    program.Answer(box, true);
    WaitUntilGone(box);
    return std::string();
}

// After the upgrade's question: every box is answered (in debug mode each step has one) until
// the page is back in its selection with no box left; the last box is the outcome.
std::string AnswerUntilSelection(road::Program& program, HWND page, const MakingOptions& options, MakingRun& run)
{
    ShotWhileBusy(program, page, options, L"3-upgrading.png", run);
    int answered = 0;
    for (DWORD waited = 0; waited < kMakingWait; waited += 100) {
        if (HWND box = program.MessageBox()) {
            ::Sleep(200);
            // Numbered in their order; the last is the outcome.
            Shot(program, options.screens, (L"4-box-" + std::to_wstring(answered + 1) + L".png").c_str());
            program.Answer(box, true);
            WaitUntilGone(box);
            ++answered;
            continue;
        }
        if (answered > 0 && program.Visible(page, kMakeId)) {
            // A box may follow the last one at once: the selection must stay a moment.
            ::Sleep(500);
            if (!program.MessageBox())
                return std::string();
        }
        ::Sleep(100);
    }
    waiting::NoteTimeout("the upgrade's last box and the page back in its selection", kMakingWait);
    return "the upgrade did not end; the page shows: " + VisibleTexts(page);
}

// Waits for the journal line that options.closeAt names, then closes the program as a user
// would and times its end.
bool HasLineBeginning(const std::wstring& journal, const std::wstring& start)
{
    for (const std::wstring& line : Lines(scratch::ReadUtf8File(journal))) {
        if (line.compare(0, start.size(), start) == 0)
            return true;
    }
    return false;
}

std::string CloseWhenJournalled(road::Program& program, const std::wstring& toolJournal, const MakingOptions& options,
                                MakingRun& run)
{
    const std::wstring& closeAt = options.closeAt;
    const bool seen = waiting::WaitFor([&] { return HasLineBeginning(toolJournal, closeAt); }, kMakingWait,
                                       "a line of the disk tools' journal that begins with " + testtext::Utf8(closeAt));
    if (!seen)
        return "no journal line began with " + testtext::Utf8(closeAt);
    program.PressClose();
    HWND question = program.WaitForMessageBox(kStepWait);
    if (!question)
        return "no question when closing";
    run.toolCallsAtClose = Lines(scratch::ReadUtf8File(toolJournal)).size();
    program.Answer(question, true);
    const DWORD answered = ::GetTickCount();
    if (program.WaitForExit(kStepWait))
        run.closedInMs = static_cast<long>(::GetTickCount() - answered);
    if (options.afterClose)
        options.afterClose();
    return std::string();
}

// Drives the program from its start to the making's outcome box (or to its close, with
// options.closeAt); the reason when it could not.
std::string DriveMaking(road::Program& program, const MakingOptions& options, const std::wstring& temp,
                        const std::wstring& toolJournal, MakingRun& run)
{
    HWND main = program.Started() ? program.MainWindow() : nullptr;
    if (!main)
        return "the program did not start";
    if (!program.WaitForPage(road::Page::SystemCheck, kStepWait))
        return "no system check page";
    // The USB mode opens once the check has enabled it.
    waiting::WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(main, kModeUsbId)) != FALSE; }, kStepWait,
                     "the USB mode's button enabled", 100);
    if (!options.removedTools.empty())
        RemoveTools(temp, options.removedTools);
    if (options.debugMode) {
        const std::string why = TurnDebugModeOn(program, main);
        if (!why.empty())
            return why;
    }
    program.SetCheck(main, kModeUsbId, true);
    program.Click(main, kModeUsbId);
    HWND page = WaitForUsbPage(main);
    if (!page)
        return "the USB mode did not open";
    ::Sleep(1000);   // the list of the stick
    if (options.showUsbHdd) {
        program.SetCheck(page, kShowUsbHddId, true);
        program.Click(page, kShowUsbHddId);
        ::Sleep(1000);
    }
    if (!options.upgrade) {
        // The mode is chosen as a person would, so that the pictures show the mode that runs.
        const std::wstring mode = ModeName(ModeOffset(options.mode));
        program.Press(page, kModeSmartId + ModeOffset(options.mode));
        waiting::WaitFor([&] { return CheckedMode(page) == mode; }, kStepWait,
                         "the radio of the mode " + testtext::Utf8(mode) + " checked");
        run.modeShown = CheckedMode(page);
        if (run.modeShown != mode)
            return "the radio of the mode did not take the press; checked: " + testtext::Utf8(run.modeShown);
    }
    Shot(program, options.screens, L"1-usb-page.png");
    if (options.upgrade) {
        program.Click(page, kUpgradeId);
        HWND question = program.WaitForMessageBox(kStepWait);
        if (!question)
            return "no question before the upgrade";
        Shot(program, options.screens, L"2-question.png");
        program.Answer(question, true);
        WaitUntilGone(question);
        if (!options.closeAt.empty())
            return CloseWhenJournalled(program, toolJournal, options, run);
        return AnswerUntilSelection(program, page, options, run);
    }
    program.Click(page, kMakeId);
    HWND question = program.WaitForMessageBox(kStepWait);
    if (!question)
        return "no question before the making";
    Shot(program, options.screens, L"2-question.png");
    program.Answer(question, true);
    // The question is gone before anything else is looked for: a box still closing is no outcome.
    WaitUntilGone(question);
    // The OS choice when the stick could carry a system (after the page has checked its files,
    // which a loaded machine takes its time over), else the making straight away: its status line,
    // or its box when it ended first.
    // (A making to be closed mid-way may be under way already: the ISO mode offers no choice.)
    auto underWay = [&] { return !options.closeAt.empty() && HasLineBeginning(toolJournal, options.closeAt); };
    waiting::WaitFor(
        [&] { return program.Visible(page, kUsbOnlyId) || program.MessageBox() || !StatusLines(page).empty() || underWay(); },
        kStepWait, "the OS choice, a box or the making's status line", 10);
    if (program.Visible(page, kUsbOnlyId)) {
        Shot(program, options.screens, L"3-os-choice.png");
        program.Click(page, kUsbOnlyId);
    }
    if (!options.closeAt.empty())
        return CloseWhenJournalled(program, toolJournal, options, run);
    ShotWhileBusy(program, page, options, L"4-making.png", run);
    HWND outcome = program.WaitForMessageBox(kMakingWait);
    if (!outcome)
        return "the making did not end with a box; the page shows: " + VisibleTexts(page);
    Shot(program, options.screens, L"5-outcome.png");
    program.Answer(outcome, true);
    // The page returns to its selection once the box is answered.
    waiting::WaitFor([&] { return program.Visible(page, kMakeId); }, kStepWait, "the page back in its selection", 100);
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

std::vector<std::wstring> JournalLines(const std::wstring& journal)
{
    return Lines(scratch::ReadUtf8File(journal));
}

std::wstring ModeName(int offset)
{
    static const wchar_t* const kNames[] = {L"smart", L"compatible", L"fast", L"iso"};
    return offset >= 0 && offset < 4 ? kNames[offset] : L"";
}

const SimulatedPartition* PartitionInSlot(const SimulatedDisk& disk, int slot)
{
    for (const SimulatedPartition& partition : disk.partitions) {
        if (partition.slot == slot)
            return &partition;
    }
    return nullptr;
}

const SimulatedDisk* DiskNumbered(const SimulatedMachine& machine, int number)
{
    for (const SimulatedDisk& disk : machine.disks) {
        if (disk.number == number)
            return &disk;
    }
    return nullptr;
}

namespace {
std::wstring LowerText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(::towlower(c));
    return text;
}

void CollectFiles(const std::wstring& folder, const std::wstring& prefix, std::map<std::wstring, std::string>& files)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(folder + L"\\" + name, prefix + LowerText(name) + L"\\", files);
        else
            files[prefix + LowerText(name)] = scratch::ReadBytes(folder + L"\\" + name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}
}  // namespace

std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    CollectFiles(folder, L"", files);
    return files;
}

std::vector<std::wstring> ToolNamesAndCommands(const std::vector<std::wstring>& calls)
{
    std::vector<std::wstring> shown;
    for (const std::wstring& call : calls) {
        const size_t first = call.find(L'|');
        const size_t second = call.find(L'|', first + 1);
        std::wstring arguments = call.substr(second + 1);
        const size_t quote = arguments.find(L'"');
        if (quote != std::wstring::npos)
            arguments = arguments.substr(0, quote) + L"…";
        shown.push_back(call.substr(0, second) + L"|" + arguments);
    }
    return shown;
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
    // The failure settings count the calls beside the tools' journal.
    for (const std::wstring& journal : {boxes, tools, tools + L".counts"})
        ::DeleteFileW(journal.c_str());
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
        run.modeShown.clear();
        run.firstStatus.clear();
        run.closedAt = static_cast<size_t>(-1);
        if (options.byPerson) {
            run.why = program.Started() ? std::string() : "the program did not start";
            program.WaitForExit(INFINITE);
        } else {
            run.why = DriveMaking(program, options, root + L"\\temp", tools, run);
        }
        if (program.Started() && run.closedInMs < 0 && !program.WaitForExit(0)) {
            // What follows is the run's own closing, not the making's.
            run.closedAt = ReadMessageBoxJournal(boxes).size();
            program.PressClose();
            if (HWND close = program.WaitForMessageBox(5000))
                program.Answer(close, true);
            program.WaitForExit(30000);
        }
    }
    WaitForToolsToEnd();
    run.boxes = ReadMessageBoxJournal(boxes);
    run.closedAt = std::min(run.closedAt, run.boxes.size());
    run.toolCalls = Lines(scratch::ReadUtf8File(tools));
    std::wstring loadError;
    LoadMachineDescription(run.description.c_str(), run.machine, loadError);
}

}  // namespace usbrun
