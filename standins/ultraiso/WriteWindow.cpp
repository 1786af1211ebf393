/*
 * Runs a popup window that copies a chosen image onto a chosen USB stick in timed slices, with its
 * controls ordered so enumeration finds them in the header's enum order. Create registers the
 * classes and makes the window, and WM_CREATE builds the controls and fills the lists before the
 * title is set. A Write press asks AskBeforeWrite, then StartWrite makes a StickWriter and starts
 * a 100 ms timer. On each tick OnTick advances the writer, held back by a time pace, an optional
 * stop point and an optional release file. EndWrite saves, reports and sets the exit code, which
 * WM_DESTROY posts as the quit code. Presses, choices and ends are journaled through Event, and
 * lines meant for the user go to the message list through Note.
 */
#include "standins/ultraiso/WriteWindow.h"
#include <algorithm>
#include <cwchar>
#include "standins/disktools/ToolCall.h"
#include "standins/ultraiso/EventJournal.h"
#include "standins/ultraiso/QuestionDialog.h"
#include "standins/ultraiso/ToolClasses.h"
#include "standins/ultraiso/WriteProgress.h"

const wchar_t kWriteWindowClass[] = L"TfrmUSBWrite";
const wchar_t kWriteWindowTitle[] = L"写入硬盘映像";

namespace {
const UINT_PTR kWriteTimer = 1;
const UINT kTickMilliseconds = 100;
// A tick's copying ends after this long, so the window keeps answering its driver.
const DWORD kTickWorkMilliseconds = 150;
// One Advance call covers at most 1024 × 1024 = 1,048,576 units, so the 150 ms cap is checked
// between slices of that size.
const unsigned long long kSliceUnits = 1024 * 1024;
const int kClientWidth = 470;
const int kClientHeight = 356;
const int kFirstControlId = 1000;

const wchar_t* const kMethods[] = {L"USB-HDD", L"USB-ZIP", L"USB-HDD+", L"USB-ZIP+", L"USB-HDD+ v2", L"USB-ZIP+ v2", L"RAW"};
const int kDefaultMethod = 2;   // USB-HDD+
const wchar_t* const kHideChoices[] = {L"无", L"隐藏", L"高端隐藏", L"高端隐藏(扩展)"};

// Whole seconds are shown as hours:minutes:seconds and the milliseconds are dropped. Hours do not
// wrap at 24 and take more digits when needed. Example: 3,723,500 ms gives 3723 s and "01:02:03".
std::wstring ClockText(DWORD milliseconds)
{
    const DWORD seconds = milliseconds / 1000;
    wchar_t text[16] = {};
    swprintf(text, 16, L"%02lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Treats the count as bytes and shows mebibytes per second with two decimals. Zero milliseconds
// shows 0.00MB/s instead of dividing by zero. Example: 10,485,760 bytes in 2000 ms give 5,242,880
// per second and "5.00MB/s".
std::wstring SpeedText(unsigned long long bytes, DWORD milliseconds)
{
    wchar_t text[32] = {};
    const double perSecond = milliseconds ? bytes * 1000.0 / milliseconds : 0.0;
    swprintf(text, 32, L"%.2fMB/s", perSecond / (1024.0 * 1024.0));
    return text;
}

// Appends the items in array order, so an item's list index equals its array index, then selects
// the one at selected.
void AddItems(HWND combo, const wchar_t* const* items, size_t count, int selected)
{
    for (size_t i = 0; i < count; ++i)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    ::SendMessageW(combo, CB_SETCURSEL, selected, 0);
}
}  // namespace

WriteWindow::WriteWindow(const UltraIsoSettings& settings, const std::wstring& toolName)
    : m_settings(settings), m_toolName(toolName)
{
}

// RegisterClassExW fails when the class already exists in this process, and that also ends Create
// with an error.
bool WriteWindow::Create(HWND owner, int showCommand, std::wstring& error)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWriteWindowClass;
    if (!::RegisterClassExW(&windowClass) || !RegisterToolClasses(instance)) {
        error = L"cannot register the window classes";
        return false;
    }
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // Created untitled: a driver searching by title must not find the window before its controls are filled.
    m_window = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kWriteWindowClass, L"", style, x, y, width, height,
                                 owner, nullptr, instance, this);
    // CreateWindowExW has already run WM_NCCREATE and WM_CREATE by this point, so the controls
    // exist and the lists are filled before the title is set below.
    if (!m_window) {
        error = L"cannot create the write window";
        return false;
    }
    ::SetWindowTextW(m_window, kWriteWindowTitle);
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
    return true;
}

// The this pointer passed as the create parameter is stored in GWLP_USERDATA at WM_NCCREATE.
// Messages arriving before that find no pointer and get default handling. m_window is set here so
// that CreateControls can use it during WM_CREATE, before CreateWindowExW has returned.
LRESULT CALLBACK WriteWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<WriteWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WriteWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT WriteWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateControls();
        FillLists();
        return 0;
    case WM_COMMAND:
        OnCommand(wParam, reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kWriteTimer)
            OnTick();
        return 0;
    // The caption's close box goes through Close just like the return button, so an open question
    // or a running write is ended first.
    case WM_CLOSE:
        Close();
        return 0;
    // Ends the message loop with m_exitCode as the quit code. It keeps its starting value of 0
    // unless EndWrite recorded an unwritten end.
    case WM_DESTROY:
        ::KillTimer(m_window, kWriteTimer);
        ::PostQuitMessage(m_exitCode);
        return 0;
    default:
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

// The static counter is shared by every call in every window, so ids keep rising: one window's 25
// controls take 1000 to 1024. Controls are told apart by handle, not by id. Each control gets the
// message font without a redraw.
HWND WriteWindow::AddControl(const wchar_t* className, const std::wstring& text, DWORD style, int x, int y, int width,
                             int height)
{
    static int nextId = kFirstControlId;
    HWND control = ::CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                     m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
    return control;
}

// Handles are kept in the arrays only for controls the code reads or changes later. The plain
// labels, the message list and the check box go to others so that they are ordered last.
void WriteWindow::CreateControls()
{
    const DWORD list = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
    std::vector<HWND> others;
    others.push_back(AddControl(L"STATIC", L"消息:", SS_LEFT, 12, 10, 80, 16));
    m_messages = AddControl(L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 12, 28, 446, 96);
    others.push_back(m_messages);
    others.push_back(AddControl(L"STATIC", L"硬盘驱动器:", SS_LEFT, 12, 139, 96, 16));
    m_combos[kDiskCombo] = AddControl(kComboBoxClass, L"", list, 110, 135, 252, 200);
    others.push_back(AddControl(L"BUTTON", L"刻录校验", BS_AUTOCHECKBOX | WS_TABSTOP, 372, 137, 86, 20));
    others.push_back(AddControl(L"STATIC", L"映像文件:", SS_LEFT, 12, 169, 96, 16));
    m_combos[kImageCombo] = AddControl(kComboBoxClass, L"", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                                       110, 165, 310, 200);
    m_buttons[kBrowseButton] = AddControl(kButtonClass, L"...", BS_PUSHBUTTON | WS_TABSTOP, 426, 164, 32, 24);
    others.push_back(AddControl(L"STATIC", L"写入方式:", SS_LEFT, 12, 199, 96, 16));
    m_combos[kMethodCombo] = AddControl(kComboBoxClass, L"", list, 110, 195, 150, 200);
    m_buttons[kQuickBootButton] = AddControl(kButtonClass, L"便捷启动", BS_PUSHBUTTON | WS_TABSTOP, 372, 194, 86, 24);
    others.push_back(AddControl(L"STATIC", L"隐藏启动分区:", SS_LEFT, 12, 229, 96, 16));
    m_combos[kHideCombo] = AddControl(kComboBoxClass, L"", list, 110, 225, 150, 200);
    others.push_back(AddControl(L"STATIC", L"完成比例:", SS_LEFT, 12, 262, 96, 16));
    m_texts[kProgressText] = AddControl(kStaticTextClass, PercentText(0), SS_LEFT, 110, 262, 100, 16);
    others.push_back(AddControl(L"STATIC", L"已用时间:", SS_LEFT, 240, 262, 72, 16));
    m_texts[kElapsedText] = AddControl(kStaticTextClass, ClockText(0), SS_LEFT, 318, 262, 100, 16);
    others.push_back(AddControl(L"STATIC", L"速度:", SS_LEFT, 12, 284, 96, 16));
    m_texts[kSpeedText] = AddControl(kStaticTextClass, SpeedText(0, 0), SS_LEFT, 110, 284, 100, 16);
    others.push_back(AddControl(L"STATIC", L"剩余时间:", SS_LEFT, 240, 284, 72, 16));
    m_texts[kRemainingText] = AddControl(kStaticTextClass, ClockText(0), SS_LEFT, 318, 284, 100, 16);
    m_buttons[kFormatButton] = AddControl(kButtonClass, L"格式化", BS_PUSHBUTTON | WS_TABSTOP, 110, 318, 80, 26);
    m_buttons[kWriteButton] = AddControl(kButtonClass, L"写入", BS_PUSHBUTTON | WS_TABSTOP, 198, 318, 80, 26);
    m_buttons[kStopButton] = AddControl(kButtonClass, L"终止", BS_PUSHBUTTON | WS_TABSTOP, 286, 318, 80, 26);
    m_buttons[kReturnButton] = AddControl(kButtonClass, L"返回", BS_PUSHBUTTON | WS_TABSTOP, 374, 318, 80, 26);

    // EnumChildWindows lists children by z-order: each goes to the bottom in the order listed.
    std::vector<HWND> order(std::begin(m_combos), std::end(m_combos));
    order.insert(order.end(), std::begin(m_buttons), std::end(m_buttons));
    order.insert(order.end(), std::begin(m_texts), std::end(m_texts));
    order.insert(order.end(), others.begin(), others.end());
    // Each child sent to the bottom lands below all those sent before it. The final order from the
    // top is therefore combos, buttons, texts, then others, each group in array index order. For
    // example, m_combos[kHideCombo] is listed first although it was created after the disk list.
    for (HWND child : order)
        ::SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A failed stick listing is only noted, and the lists are still filled with whatever sticks came
// back. CB_SETCURSEL sends no CBN_SELCHANGE, so the preselected stick counts by setting
// m_chosenStick directly rather than through OnChoice.
void WriteWindow::FillLists()
{
    std::wstring error;
    m_sticks = ListUsbSticks(error);
    if (!error.empty())
        Note(L"读取磁盘失败: " + error);
    for (const ListedStick& stick : m_sticks)
        ::SendMessageW(m_combos[kDiskCombo], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stick.text.c_str()));
    // Picks the first stick when selectFirst is set, otherwise the first stick whose letter equals
    // selectLetter. With neither, m_chosenStick stays -1 and selecting -1 leaves the list with no
    // selection. Example: with two sticks and selectLetter equal to the second one's letter, the
    // index is 1.
    for (size_t i = 0; i < m_sticks.size(); ++i) {
        if ((m_settings.selectFirst && i == 0) || m_sticks[i].letter == m_settings.selectLetter) {
            m_chosenStick = static_cast<int>(i);
            break;
        }
    }
    ::SendMessageW(m_combos[kDiskCombo], CB_SETCURSEL, m_chosenStick, 0);
    ::SendMessageW(m_combos[kImageCombo], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_settings.imagePath.c_str()));
    ::SendMessageW(m_combos[kImageCombo], CB_SETCURSEL, 0, 0);
    // The method list opens on index 2 and the hide list on index 0. These choices, like the image
    // list's text, are only journaled, and StartWrite takes the image from m_settings.imagePath.
    AddItems(m_combos[kMethodCombo], kMethods, sizeof kMethods / sizeof kMethods[0], kDefaultMethod);
    AddItems(m_combos[kHideCombo], kHideChoices, sizeof kHideChoices / sizeof kHideChoices[0], 0);
    Note(L"映像文件: " + m_settings.imagePath);
}

void WriteWindow::OnCommand(WPARAM wParam, HWND control)
{
    for (int combo = 0; combo < kComboCount; ++combo) {
        // The null test keeps a command with no control, such as one from a menu or accelerator,
        // from matching a list slot whose handle is null.
        if (control == m_combos[combo] && control) {
            // CBN_SELENDOK comes first and changes nothing; the choice counts with CBN_SELCHANGE.
            if (HIWORD(wParam) == CBN_SELCHANGE)
                OnChoice(combo);
            return;
        }
    }
    // Buttons count only on a click. The check box and the browse, quick boot and format buttons
    // fall to the last branch and are only journaled with their caption.
    if (HIWORD(wParam) != BN_CLICKED || !control)
        return;
    if (control == m_buttons[kWriteButton]) {
        OnWrite();
    } else if (control == m_buttons[kStopButton]) {
        Event(L"stop pressed");
        // Stop during a write ends it unwritten at the reached percentage, e.g. "stopped 37.25%".
        // Without a running write the press is only journaled.
        if (m_writing)
            EndWrite(false, L"stopped " + PercentText(HundredthsOf(m_writer->DoneUnits(), m_writer->TotalUnits())));
    } else if (control == m_buttons[kReturnButton]) {
        Close();
    } else {
        wchar_t text[64] = {};
        ::GetWindowTextW(control, text, 64);
        Event(std::wstring(L"pressed ") + text + L" (not modelled)");
    }
}

// CB_GETCURSEL gives -1 when nothing is selected, and that or any index beyond the stick list
// counts as no disk. Other lists journal their enum number and index: choosing RAW, index 6 of the
// method list, journals "option2 6".
void WriteWindow::OnChoice(int combo)
{
    const int index = static_cast<int>(::SendMessageW(m_combos[combo], CB_GETCURSEL, 0, 0));
    if (combo == kDiskCombo) {
        m_chosenStick = index >= 0 && index < static_cast<int>(m_sticks.size()) ? index : -1;
        Event(L"disk " + (m_chosenStick >= 0 ? m_sticks[m_chosenStick].text : std::wstring(L"none")));
        return;
    }
    Event(L"option" + std::to_wstring(combo) + L" " + std::to_wstring(index));
}

void WriteWindow::OnWrite()
{
    Event(L"write pressed");
    // Once a writer exists, even after its write ended or its Begin failed, later presses are only
    // journaled, so a window starts at most one write.
    if (m_writer)
        return;
    if (m_chosenStick < 0) {
        Event(L"write refused: no disk chosen");
        Note(L"请选择要写入的硬盘驱动器");
        return;
    }
    // AskBeforeWrite runs its own message loop. A close that arrives meanwhile only sets
    // m_closeAfterQuestion, so the close is finished here after the question returns, with no
    // write whatever the answer.
    const bool confirmed = AskBeforeWrite(m_window, m_settings.questionLayout, m_sticks[m_chosenStick].text);
    if (m_closeAfterQuestion) {
        Event(L"question dismissed");
        Close();
        return;
    }
    Event(confirmed ? L"question confirmed" : L"question declined");
    if (confirmed)
        StartWrite();
}

// m_writer is kept even when Begin fails, which turns later Write presses away through OnWrite's
// check.
void WriteWindow::StartWrite()
{
    const ListedStick& stick = m_sticks[m_chosenStick];
    Note(L"开始写入... " + stick.text);
    m_writer = std::make_unique<StickWriter>();
    std::wstring error;
    if (!m_writer->Begin(m_settings.imagePath, stick.diskNumber, stick.letter, error)) {
        // The stick is left as it was.
        EndWrite(false, L"write failed: " + error);
        return;
    }
    ::EnableWindow(m_buttons[kWriteButton], FALSE);
    m_writing = true;
    // The start tick is shared by the pace, elapsed, speed and remaining figures. Unsigned DWORD
    // subtraction keeps these differences right across a GetTickCount wrap.
    m_writeStart = ::GetTickCount();
    ::SetTimer(m_window, kWriteTimer, kTickMilliseconds, nullptr);
    // Runs the first slice at once rather than after the first 100 ms.
    OnTick();
}

void WriteWindow::OnTick()
{
    if (!m_writing)
        return;
    const DWORD tickStart = ::GetTickCount();
    const unsigned long long total = m_writer->TotalUnits();
    // The allowance grows with the time since the start, so even a small image takes the minimum
    // write time. It is then capped at the optional stop point.
    unsigned long long allowed = PacedUnits(total, tickStart - m_writeStart);
    const bool stops = m_settings.stopAtHundredths != kNoStop;
    if (stops && allowed > UnitsAt(total, m_settings.stopAtHundredths))
        allowed = UnitsAt(total, m_settings.stopAtHundredths);
    // When a release file is named and absent, the write is held one unit short of the end, so it
    // cannot complete until that file appears. For example, a total of 1000 and an allowance of
    // 1000 becomes 999. An empty name never holds the write.
    const bool released = m_settings.releaseFile.empty() ||
                          ::GetFileAttributesW(m_settings.releaseFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!released && total > 0 && allowed >= total)
        allowed = total - 1;
    std::wstring error;
    // Copies slices until the allowance is reached or 150 ms of this tick have passed, and the
    // rest waits for the next tick. Example: an allowance of 5,000,000 from 0 gives four slices of
    // 1,048,576 and then one of 805,696, time permitting.
    while (m_writer->DoneUnits() < allowed && ::GetTickCount() - tickStart < kTickWorkMilliseconds) {
        const unsigned long long slice = std::min(kSliceUnits, allowed - m_writer->DoneUnits());
        if (!m_writer->Advance(slice, error)) {
            EndWrite(false, L"write failed: " + error);
            return;
        }
    }
    const DWORD elapsed = ::GetTickCount() - m_writeStart;
    ::SetWindowTextW(m_texts[kElapsedText], ClockText(elapsed).c_str());
    ::SetWindowTextW(m_texts[kSpeedText], SpeedText(m_writer->DoneUnits(), elapsed).c_str());
    const unsigned long long done = m_writer->DoneUnits();
    // Remaining time scales elapsed time by the units left per unit done: 2000 ms with 250 of 1000
    // done gives 2000 × 750 / 250 = 6000 ms, "00:00:06". Nothing done yet shows zero.
    const DWORD remaining = done ? static_cast<DWORD>(static_cast<double>(elapsed) * (total - done) / done) : 0;
    ::SetWindowTextW(m_texts[kRemainingText], ClockText(remaining).c_str());
    // The stop test comes before the completion test. Reaching the stop point therefore ends the
    // write unwritten even when the writer is also complete, and the text shows the stop value
    // itself.
    if (stops && done >= UnitsAt(total, m_settings.stopAtHundredths)) {
        ShowProgress(m_settings.stopAtHundredths);
        EndWrite(false, L"stopped " + PercentText(m_settings.stopAtHundredths));
    } else if (m_writer->IsComplete()) {
        EndWrite(true, L"written " + PercentText(kFullHundredths));
    } else {
        ShowProgress(HundredthsOf(done, total));
    }
}

void WriteWindow::ShowProgress(int hundredths)
{
    ::SetWindowTextW(m_texts[kProgressText], PercentText(hundredths).c_str());
}

// The timer is killed first so no tick runs on a writer that is ending. Save runs only for a
// writer with units, and a failing Save turns a complete write into a failure. Any unwritten end,
// stopped or failed, sets kToolFailed, which WM_DESTROY later posts.
void WriteWindow::EndWrite(bool written, const std::wstring& event)
{
    ::KillTimer(m_window, kWriteTimer);
    m_writing = false;
    std::wstring error;
    // What was written is kept: the running program sees the stick as it now is before the text says so.
    const bool begun = m_writer && m_writer->TotalUnits() > 0;
    if (begun && !m_writer->Save(error)) {
        written = false;
        Event(L"write failed: " + error);
    }
    // The percentage reads the end before 终止 turns disabled.
    if (written)
        ShowProgress(kFullHundredths);
    ::EnableWindow(m_buttons[kStopButton], FALSE);
    if (written) {
        Note(L"刻录成功!");
    } else {
        Note(L"写入失败! " + event);
        m_exitCode = kToolFailed;
    }
    Event(event);
}

// The list has no LBS_SORT, so LB_ADDSTRING appends. Making the new index the top index scrolls
// the latest line into view.
void WriteWindow::Note(const std::wstring& text)
{
    const LRESULT index = ::SendMessageW(m_messages, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(m_messages, LB_SETTOPINDEX, index, 0);
}

void WriteWindow::Event(const std::wstring& what)
{
    JournalEvent(m_toolName, what);
}

// With a question open the close is deferred, and OnWrite calls Close again after the question
// returns. A running write is ended first, so Save runs and the stop is journaled before "closed".
// DestroyWindow then leads to WM_DESTROY and the quit code.
void WriteWindow::Close()
{
    if (IsQuestionOpen()) {
        // The question's own loop still runs: the window closes once it has returned.
        m_closeAfterQuestion = true;
        EndQuestion();
        return;
    }
    if (!m_window)
        return;
    if (m_writing)
        EndWrite(false, L"stopped " + PercentText(HundredthsOf(m_writer->DoneUnits(), m_writer->TotalUnits())) +
                            L" by closing");
    Event(L"closed");
    ::DestroyWindow(m_window);
}
