// Stand-in for the ISO writer UltraISO, in the one form the USB maker starts it:
//   UltraISO.exe -silent -infile "<image>"  -writeusb
// It opens its hidden application window "UltraISO" (class TApplication) and the write window
// "写入硬盘映像" (WriteWindow.h lists its controls), which a driver works by window messages:
// choose the disk and the options (CB_SETCURSEL or CB_SELECTSTRING, then WM_COMMAND CBN_SELCHANGE
// with the list's handle), press 写入 (BM_CLICK), answer the question "提示" (BM_CLICK on 是(&Y)),
// read the percentage and close the window (WM_CLOSE). The write puts the image's tree on the
// simulated stick (StickWriter.h) at a stick's pace, the percentage following the bytes written.
//
// Journal (VARNIX_DISKTOOLS_JOURNAL, as the disk tools): while it runs, one line per event
// "UltraISO.exe|event|<what>", where <what> is one of
//   disk <the chosen list text>      e.g. "disk (E:, 16 GB)SimUSB Flash Disk 16G" ("disk none")
//   option<N> <index>                a choice in combo box N (0, 1 or 2), e.g. "option2 4"
//   write pressed | write refused: no disk chosen
//   question confirmed | question declined | question dismissed (the window closed under it)
//   written 100.00% | stopped <percent> | stopped <percent> by closing | write failed: <reason>
//   stop pressed | pressed <button> (not modelled) | no write window | closed
// and at its end the disk tools' line "UltraISO.exe|<exit code>|<arguments as received>". Exit
// codes: 0, 1 once a write failed or stopped short (or as VARNIX_DISKTOOLS_FAIL asks: then no
// window opens at all), 2 for a command line it does not take.
//
// Environment:
//   VARNIX_MACHINE                 the simulated machine whose USB disks it lists and writes
//   VARNIX_ULTRAISO_STOP_AT=<p>    the write stops at p percent ("37", "37.5"): the text stays at
//                                  p with two decimals, 终止 (button 2) turns disabled, and the
//                                  stick is left partly written: wiped, its new partition holding
//                                  the files copied so far (saved, the program signalled)
//   VARNIX_ULTRAISO_QUESTION=other the question has three children (确定, 取消, text), no icon
//   VARNIX_ULTRAISO_SELECT=<X>     the list shows the disk with letter X selected; a letter it does
//                                  not list leaves none selected. Unset: the first disk is selected.
//   VARNIX_ULTRAISO_NO_WINDOW=1    no write window opens; the tool ends after 5 seconds
//   VARNIX_DISKTOOLS_FAIL          as for the disk tools, e.g. "UltraISO.exe:*:1"
//   VARNIX_DISKTOOLS_RELEASE=<f>   the write keeps its last unit back until the file f exists,
//                                  so a test knows the write is still going until it lets it end
#include <windows.h>
#include <string>
#include "standins/disktools/ToolCall.h"
#include "standins/ultraiso/EventJournal.h"
#include "standins/ultraiso/UltraIsoSettings.h"
#include "standins/ultraiso/WriteWindow.h"

namespace {
const wchar_t kApplicationClass[] = L"TApplication";
const wchar_t kApplicationTitle[] = L"UltraISO";
const UINT kNoWindowMilliseconds = 5000;
const wchar_t kUsage[] = L"usage: UltraISO.exe -silent -infile \"<image>\" -writeusb";

int StartupShowCommand()
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

// The class library's application window: the program's own title, no size of its own.
HWND CreateApplicationWindow(int showCommand)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kApplicationClass;
    ::RegisterClassExW(&windowClass);
    HWND window = ::CreateWindowExW(0, kApplicationClass, kApplicationTitle,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, ::GetSystemMetrics(SM_CXSCREEN) / 2,
                                    ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    ::ShowWindow(window, showCommand);
    return window;
}

int RunMessageLoop()
{
    MSG message = {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_TIMER)
            break;   // the no-window run's end
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int RunUltraIso(const ToolCall& call)
{
    UltraIsoSettings settings;
    std::wstring error;
    if (!ReadSettings(call, settings, error)) {
        PrintErrorLine(L"UltraISO (stand-in): " + error);
        return RefuseCommand(call, kUsage);
    }
    const int showCommand = StartupShowCommand();
    HWND application = CreateApplicationWindow(showCommand);
    if (settings.noWindow) {
        JournalEvent(call.toolName, L"no write window");
        ::SetTimer(nullptr, 0, kNoWindowMilliseconds, nullptr);
        RunMessageLoop();
        ::DestroyWindow(application);
        return kToolDone;
    }
    WriteWindow window(settings, call.toolName);
    if (!window.Create(application, showCommand, error)) {
        PrintErrorLine(L"UltraISO (stand-in): " + error);
        return kToolFailed;
    }
    RunMessageLoop();
    ::DestroyWindow(application);
    return window.ExitCode();
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunUltraIso);
}
