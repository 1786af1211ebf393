#include "tests/standins/UltraIsoDriver.h"
#include "tests/e2e/MachineHarness.h"

namespace ultraiso {
namespace {
// The pause between window searches and between progress readings; 100 searches give a window
// about ten seconds to appear.
const DWORD kPollMilliseconds = 100;
const int kSearchPolls = 100;
// Only a guard against a writer that hangs; the write itself takes seconds.
const DWORD kEndWaitMilliseconds = 60000;
// 1200 readings 100 ms apart allow about two minutes of progress, plus the time spent in TextOf.
const int kProgressPolls = 1200;

// Inputs and result of one EnumWindows pass: an empty className matches any class, and found stays
// null until a match.
struct Search {
    DWORD processId;
    std::wstring className;
    std::wstring title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // A window of another process, another title or, when a class is given, another class lets the
    // enumeration go on.
    if (process != search->processId || TextOf(window) != search->title ||
        (!search->className.empty() && ClassOf(window) != search->className))
        return TRUE;
    search->found = window;
    // Returning FALSE stops EnumWindows at the first match.
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM parameter)
{
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

// The parent gets CBN_SELENDOK and then CBN_SELCHANGE, as a user's pick sends them. CB_SETCURSEL
// and CB_SELECTSTRING send no notification themselves, so without this the dialog would not see
// the change.
void Notify(HWND window, HWND combo)
{
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}
}  // namespace

WriterProcess::~WriterProcess()
{
    if (m_process.hProcess) {
        // A writer still running is ended with exit code 99 before its handles are closed.
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_process.hProcess, 99);
        ::CloseHandle(m_process.hProcess);
        ::CloseHandle(m_process.hThread);
    }
}

bool WriterProcess::Start(const std::wstring& imagePath)
{
    m_commandLine = L"\"" + machineharness::BuildPath(L"standins\\UltraISO.exe") + L"\" -silent -infile \"" + imagePath +
                    L"\"  -writeusb";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // CreateProcessW may write into the command line buffer, so it gets a copy and m_commandLine
    // keeps what was built.
    std::wstring line = m_commandLine;
    return ::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process) != 0;
}

HWND WriterProcess::FindWindow(const std::wstring& className, const std::wstring& title) const
{
    for (int poll = 0; poll < kSearchPolls; ++poll) {
        Search search = {m_process.dwProcessId, className, title, nullptr};
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // Waiting on the process as the pause ends the search at once when the writer has exited,
        // instead of polling the full ten seconds.
        if (::WaitForSingleObject(m_process.hProcess, kPollMilliseconds) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

bool WriterProcess::WaitForEnd(DWORD& exitCode) const
{
    // Returns false on timeout or when the exit code cannot be read.
    if (::WaitForSingleObject(m_process.hProcess, kEndWaitMilliseconds) != WAIT_OBJECT_0)
        return false;
    return ::GetExitCodeProcess(m_process.hProcess, &exitCode) != 0;
}

std::vector<HWND> ChildrenOf(HWND window)
{
    std::vector<HWND> children;
    ::EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

WriteControls ControlsOf(HWND writeWindow)
{
    WriteControls controls;
    // EnumChildWindows also visits nested children; each list keeps that order, so callers pick
    // controls by position.
    for (HWND child : ChildrenOf(writeWindow)) {
        const std::wstring name = ClassOf(child);
        if (name == L"TComboBox")
            controls.comboBoxes.push_back(child);
        else if (name == L"TButton")
            controls.buttons.push_back(child);
        else if (name == L"TStaticText")
            controls.staticTexts.push_back(child);
    }
    return controls;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    ::SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

std::vector<std::wstring> ComboItems(HWND combo)
{
    std::vector<std::wstring> items;
    const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::wstring ComboSelection(HWND combo)
{
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return std::wstring();
    wchar_t text[512] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

bool ChooseIndex(HWND window, HWND combo, int index)
{
    // CB_SETCURSEL returns the newly selected index, or CB_ERR when the index is out of range.
    if (::SendMessageW(combo, CB_SETCURSEL, index, 0) != index)
        return false;
    Notify(window, combo);
    return true;
}

bool ChooseText(HWND window, HWND combo, const std::wstring& prefix)
{
    // With -1 the whole list is searched for the first item that begins with prefix, ignoring
    // case, and that item is selected.
    const LRESULT index = ::SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(prefix.c_str()));
    if (index == CB_ERR)
        return false;
    Notify(window, combo);
    return true;
}

std::vector<std::wstring> FollowProgress(HWND progressText, HWND stopButton)
{
    std::vector<std::wstring> readings;
    for (int poll = 0; poll < kProgressPolls && ::IsWindow(progressText); ++poll) {
        // The button first: a write that ends between the two looks is read at its end.
        const bool ended = !::IsWindowEnabled(stopButton);
        const std::wstring text = TextOf(progressText);
        // Only changes are kept, so a progress that stays at one value gives a single reading.
        if (readings.empty() || readings.back() != text)
            readings.push_back(text);
        // Stops on the full reading or on a disabled stop button, whichever is seen first.
        if (text == L"100.00%" || ended)
            break;
        ::Sleep(kPollMilliseconds);
    }
    return readings;
}

}  // namespace ultraiso
