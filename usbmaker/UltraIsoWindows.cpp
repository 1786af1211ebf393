/*
 * Starts the ISO writer as a child process and drives its write window from outside, through the
 * shared g_ultraIsoSearch. EnumWindows with FindUltraIsoWindowProc stores the first top-level
 * window of that process whose class and title match. EnumChildWindows then files the window's
 * controls by class into lists, and those controls are used by their position in the lists.
 * DriveWriteWindow picks the stick in the disk list, checks the chosen entry by letter and size,
 * and sets the two other lists. It then clicks write, answers the question box, and polls the
 * percentage text. processId must be set before any search, and the control lists must be emptied
 * before each enumeration, because the callbacks only append.
 */
#include "usbmaker/UltraIsoWindows.h"
#include <vector>
#include "app/MyLog.h"
#include "app/util/ProcessUtil.h"
#include "usbmaker/ToolsAtWork.h"

// The callbacks get nothing but an LPARAM, so the process, the wanted class and title, and every
// handle found pass through this global.
UltraIsoWindowSearch g_ultraIsoSearch;

namespace {
const wchar_t kWriteWindowClass[] = L"TfrmUSBWrite";
const wchar_t kWriteWindowTitle[] = L"写入硬盘映像";
const wchar_t kQuestionClass[] = L"#32770";
const wchar_t kQuestionTitle[] = L"提示";
const wchar_t kDone[] = L"100.00%";
// Positions among the write window's controls, in enumeration order.
enum { kDiskCombo = 3, kTypeCombo = 2, kFirstCombo = 0, kStopButton = 2, kWriteButton = 3, kProgressText = 3 };
// Exact counts of buttons, combo boxes and question children that the write window's layout must
// show before anything is pressed; static texts need only be at least this many.
enum { kWantedButtons = 6, kWantedCombos = 4, kWantedTexts = 4, kWantedPromptChildren = 4 };
// CB_SETCURSEL returns this index only when the type list has at least five entries; otherwise
// ChooseIndex sends no notification.
const int kTypeChoice = 4;

CString ClassOf(HWND window)
{
    // A zeroed buffer keeps the result terminated even if GetClassNameW fails; longer class names
    // are cut to fit.
    wchar_t name[260] = {};
    ::GetClassNameW(window, name, 260);
    return name;
}

CString TextOf(HWND window, int length)
{
    // GetWindowTextW counts the terminator within length, so at most length - 1 characters are
    // copied, and the extra zeroed cell keeps the vector terminated.
    std::vector<wchar_t> text(length + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length);
    return text.data();
}

bool Found(int target)
{
    // Picks the handle slot that belongs to the target: the write window for kUltraIsoWriteWindow,
    // otherwise the question window.
    return (target == kUltraIsoWriteWindow ? g_ultraIsoSearch.writeWindow : g_ultraIsoSearch.questionWindow) != nullptr;
}

// Searches the top-level windows for the wanted one, a few times apart.
bool SearchWindow(UltraIsoHost& host, const UltraIsoTiming& timing, const wchar_t* windowClass,
                  const wchar_t* title, int target)
{
    // The wanted class and title are set again on every try because the callback reads them from
    // the global. The target's slot is cleared first, so a handle from an earlier search cannot
    // count as found. With the defaults there are 5 tries 500 ms apart.
    for (int attempt = 0; attempt < timing.searchTries; ++attempt) {
        g_ultraIsoSearch.wantedClass = windowClass;
        g_ultraIsoSearch.wantedTitle = title;
        (target == kUltraIsoWriteWindow ? g_ultraIsoSearch.writeWindow : g_ultraIsoSearch.questionWindow) = nullptr;
        ::EnumWindows(FindUltraIsoWindowProc, target);
        if (Found(target))
            return true;
        // The pause also follows the last failed try, so a failed search costs searchTries ×
        // searchMs: 2.5 s with the defaults.
        host.Pause(timing.searchMs);
    }
    return false;
}

// A choice made the way the list itself tells its window about it.
void NotifyChoice(HWND window, HWND combo)
{
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void ChooseIndex(HWND window, HWND combo, int index)
{
    // Setting the selection by message does not notify the owner window. The notifications are
    // therefore sent only when the list accepted the index, which CB_SETCURSEL reports by
    // returning it.
    if (::SendMessageW(combo, CB_SETCURSEL, index, 0) == index)
        NotifyChoice(window, combo);
}

// The text of the list's chosen entry; empty when none is chosen.
CString ChosenText(HWND combo)
{
    // CB_ERR means no entry is chosen; the empty result then fails the caller's prefix tests.
    const LRESULT current = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (current == CB_ERR)
        return CString();
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, current, 0);
    if (length == CB_ERR)
        return CString();
    // CB_GETLBTEXTLEN leaves out the terminator, hence the extra cell.
    std::vector<wchar_t> text(length + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, current, reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// The stick's entry of the disk list, chosen unless it is the current one.
bool ChooseStick(HWND window, HWND combo, const CString& stickLetter)
{
    // Builds the prefix from the first two characters of the letter only, so "E:\" also gives
    // "(E:".
    const CString wanted = L"(" + stickLetter.Left(2);
    // If the stick is already chosen, the list is left as it is and no notification is sent.
    if (ChosenText(combo).Left(3).CompareNoCase(wanted) == 0)
        return true;
    // With -1, CB_SELECTSTRING searches the whole list for the first entry that begins with the
    // prefix, ignoring case, and selects it. It sends no notification, so ChooseIndex selects the
    // same index again and notifies the window.
    const LRESULT found = ::SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(wanted.GetString()));
    if (found == CB_ERR)
        return false;
    ChooseIndex(window, combo, static_cast<int>(found));
    return true;
}

bool AnswerQuestion(UltraIsoHost& host, const UltraIsoTiming& timing)
{
    // The question is a standard dialog box, found by its dialog class and title within the same
    // process.
    if (!SearchWindow(host, timing, kQuestionClass, kQuestionTitle, kUltraIsoQuestionWindow))
        return false;
    const HWND question = g_ultraIsoSearch.questionWindow;
    ::EnumChildWindows(question, FindPromptButtonsProc, 0);
    ::ShowWindow(question, SW_HIDE);
    // The dialog is hidden before the check, so a rejected layout still leaves no dialog on
    // screen. The first child is clicked with PostMessageW, so this thread does not wait while the
    // writer handles the click.
    if (g_ultraIsoSearch.promptChildren.GetSize() != kWantedPromptChildren || host.IsStopping())
        return false;
    ::PostMessageW(g_ultraIsoSearch.promptChildren[0], BM_CLICK, 0, 0);
    // Waits confirmMs after the click before the percentage is polled.
    host.Pause(timing.confirmMs);
    return true;
}

// kLeftWriting means the host stopped while a write was running: the window is not closed, and the
// process is kept as a tool still at work.
enum WriteOutcome { kNotWritten, kWritten, kLeftWriting };

WriteOutcome FollowProgress(UltraIsoHost& host, const UltraIsoTiming& timing, HWND progress, HWND stopButton)
{
    // The loop ends only through one of its three returns. A write that never finishes and whose
    // stop button stays enabled is polled every progressMs until the host stops.
    for (;;) {
        // The stop button is looked at before the percentage is read: a write that ends between
        // the two is then seen at its "100.00%", not taken for one that stopped short.
        const bool ended = !::IsWindow(stopButton) || !::IsWindowEnabled(stopButton);
        const CString percent = TextOf(progress, 256);
        host.SetUpperStatus(L"正在写入ISO镜像,已完成" + percent + L"，请稍候 . . .");
        // Only the exact text "100.00%", ignoring case, counts as written. A disabled stop button
        // with any other text is a failure.
        if (percent.CompareNoCase(kDone) == 0)
            return kWritten;
        if (ended) {
            host.SetUpperStatus(L"意外中止,写入失败");
            return kNotWritten;
        }
        // Checked after the percentage, so a write that reaches 100 % in this same reading still
        // counts as written.
        if (host.IsStopping()) {
            g_MyLog.Log(1, L"ISO writer left writing at %s: the program is closing", percent.GetString());
            return kLeftWriting;
        }
        host.Pause(timing.progressMs);
    }
}

WriteOutcome DriveWriteWindow(UltraIsoHost& host, const UltraIsoTiming& timing, const UltraIsoTarget& stick)
{
    const HWND window = g_ultraIsoSearch.writeWindow;
    // The control lists only grow in the callbacks, so they are emptied before the write window's
    // children are enumerated.
    ClearUltraIsoWindowLists();
    ::EnumChildWindows(window, FindUltraIsoControlsProc, 0);
    ::ShowWindow(window, SW_HIDE);
    UltraIsoWindowSearch& found = g_ultraIsoSearch;
    // Positions such as kDiskCombo only mean something when the counts match exactly. With any
    // other layout nothing is chosen or pressed.
    if (found.buttons.GetSize() != kWantedButtons || found.comboBoxes.GetSize() != kWantedCombos)
        return kNotWritten;
    if (!ChooseStick(window, found.comboBoxes[kDiskCombo], stick.letter))
        return kNotWritten;
    // The writer writes whatever entry is chosen: it must be the stick, by letter and size.
    const CString chosen = ChosenText(found.comboBoxes[kDiskCombo]);
    // Checked after ChooseStick, because CB_SELECTSTRING matches the letter only. The entry's size
    // must also agree with the stick's size before the write button is pressed.
    if (!DiskEntryNamesStick(chosen, stick)) {
        g_MyLog.Log(1, L"ISO writer's chosen disk \"%s\" is not the stick %s of %I64d bytes; nothing written",
                    chosen.GetString(), stick.letter.GetString(), stick.sizeBytes);
        return kNotWritten;
    }
    // The type and first lists are set only after the disk is confirmed. The window is hidden
    // again because choosing can bring it back into view.
    ChooseIndex(window, found.comboBoxes[kTypeCombo], kTypeChoice);
    ChooseIndex(window, found.comboBoxes[kFirstCombo], 0);
    ::ShowWindow(window, SW_HIDE);
    if (found.staticTexts.GetSize() < kWantedTexts)
        return kNotWritten;
    const HWND progress = found.staticTexts[kProgressText];
    // The last check of the host before the write is pressed. After the click, only FollowProgress
    // reacts to a stop.
    if (host.IsStopping())
        return kNotWritten;
    ::PostMessageW(found.buttons[kWriteButton], BM_CLICK, 0, 0);
    if (!AnswerQuestion(host, timing))
        return kNotWritten;
    return FollowProgress(host, timing, progress, found.buttons[kStopButton]);
}
}  // namespace

// Windows of other processes are skipped. Returning FALSE ends EnumWindows at the first match, and
// TRUE keeps it going.
BOOL CALLBACK FindUltraIsoWindowProc(HWND window, LPARAM target)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != g_ultraIsoSearch.processId)
        return TRUE;
    const CString title = TextOf(window, 260);
    // Every search try that passes the writer's main window applies this again, so the main window
    // stays hidden however many times a search runs.
    if (title.CompareNoCase(L"UltraISO") == 0) {
        // The writer's main window is never to be seen: not visible, no frame, a tool window.
        const LONG style = ::GetWindowLongW(window, GWL_STYLE);
        ::SetWindowLongW(window, GWL_STYLE, (style & ~0x10040000L) | 0x80L);
        ::ShowWindow(window, SW_SHOW);
        ::ShowWindow(window, SW_HIDE);
    }
    // Class and title are both compared without regard to case. The first window that matches is
    // stored in the slot named by the target.
    if (ClassOf(window).CompareNoCase(g_ultraIsoSearch.wantedClass) == 0 &&
        title.CompareNoCase(g_ultraIsoSearch.wantedTitle) == 0) {
        (target == kUltraIsoWriteWindow ? g_ultraIsoSearch.writeWindow : g_ultraIsoSearch.questionWindow) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindUltraIsoControlsProc(HWND window, LPARAM)
{
    const CString name = ClassOf(window);
    if (name.CompareNoCase(L"TComboBox") == 0)
        g_ultraIsoSearch.comboBoxes.Add(window);
    else if (name.CompareNoCase(L"TButton") == 0)
        g_ultraIsoSearch.buttons.Add(window);
    else if (name.CompareNoCase(L"TStaticText") == 0)
        g_ultraIsoSearch.staticTexts.Add(window);
    // EnumChildWindows also reaches nested children, and the order it reports them in decides the
    // indices used by DriveWriteWindow.
    return TRUE;
}

BOOL CALLBACK FindPromptButtonsProc(HWND window, LPARAM)
{
    g_ultraIsoSearch.promptChildren.Add(window);
    return TRUE;
}

void ClearUltraIsoWindowLists()
{
    UltraIsoWindowSearch& found = g_ultraIsoSearch;
    // FreeExtra gives back the arrays' spare memory as well as emptying them.
    for (CArray<HWND, HWND&>* list : {&found.comboBoxes, &found.buttons, &found.staticTexts, &found.promptChildren}) {
        list->RemoveAll();
        list->FreeExtra();
    }
}

BOOL WriteIsoWithUltraIso(UltraIsoHost& host, const CString& ultraIsoPath, const CString& isoPath,
                          const UltraIsoTarget& stick, const UltraIsoTiming& timing)
{
    host.SetUpperStatus(L"开始写入iso镜像...");
    // Both paths are quoted so that spaces in them survive, and the writer's path is also argument
    // zero.
    CString commandLine = L"\"" + ultraIsoPath + L"\" -silent -infile \"" + isoPath + L"\"  -writeusb";
    // CreateProcessW may write into its command line, so it gets a writable copy that includes the
    // terminator.
    std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    STARTUPINFOW startup = ToolStartupInfo(host.IsDebugMode());
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(ultraIsoPath, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        g_MyLog.Log(1, L"ISO writer could not start: %s", commandLine.GetString());
        return FALSE;
    }
    // Set before the first search, because the window callback skips every window whose process id
    // differs.
    g_ultraIsoSearch.processId = process.dwProcessId;
    g_ultraIsoSearch.questionWindow = nullptr;
    const bool windowFound =
        SearchWindow(host, timing, kWriteWindowClass, kWriteWindowTitle, kUltraIsoWriteWindow);
    // If the write window never appears, nothing is driven and the result is a failure.
    const WriteOutcome outcome = windowFound ? DriveWriteWindow(host, timing, stick) : kNotWritten;
    const bool written = outcome == kWritten;
    // Closing the window would break off the write: a write left to the writer goes on.
    if (windowFound && outcome != kLeftWriting)
        ::PostMessageW(g_ultraIsoSearch.writeWindow, WM_CLOSE, 0, 0);
    ::CloseHandle(process.hThread);
    // A write left to the writer is a tool at work on the stick, for the next run too.
    if (outcome == kLeftWriting)
        KeepToolAtWork(process.hProcess);
    else
        ::CloseHandle(process.hProcess);
    // Every outcome other than kWritten is logged once here, whatever earlier step caused it.
    if (!written)
        g_MyLog.Log(1, L"ISO writer did not write %s", isoPath.GetString());
    return written;
}
