// Start-up: from process start to the main window painted with the system check page visible
// (the check itself and the tools-archive extraction go on on their threads), beside the floor
// of any window here: a minimal dialog program of the same toolchain, started the same way
// under Wine. Both are started from this program; the moment counts when the screen shows the
// window's own pixels. A ratio, not a limit.
// A second figure waits for the page's own pixels as well (the first is met as soon as the
// header is drawn over the main window's background): the step bar's last point, the Next
// button and the progress bar's left end, which are the last of the page to be drawn.
//   StartupBench [--runs N]
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include "bench/BenchSupport.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"

using bench::Option;
using bench::SecondsNow;

namespace {
const COLORREF kFloorColour = RGB(0x12, 0x34, 0x56);
// Screen points of the main window (placed at 0, 0): the page's step-bar column and the
// header's blue.
const POINT kPagePoint = {100, 560};
const COLORREF kPageColour = RGB(0xF5, 0xF5, 0xF5);
const POINT kHeaderPoint = {700, 20};
// The page's blue left edge, the grey point of the step bar's fifth step and the Next button
// (blue, or grey while the check runs: neither the page's white nor its grey).
const POINT kPageEdgePoint = {0, 300};
const POINT kLastStepPoint = {34, 484};
const COLORREF kLastStepColour = RGB(189, 189, 189);
const POINT kNextButtonPoint = {820, 505};
// The progress bar's grey end face: the bar paints itself after the rest of the page.
const POINT kProgressEndPoint = {325, 162};
const COLORREF kProgressEndColour = RGB(178, 178, 178);

bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) < 8 && std::abs(GetGValue(a) - GetGValue(b)) < 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 8;
}

COLORREF ScreenPixel(POINT point)
{
    HDC screen = ::GetDC(nullptr);
    const COLORREF colour = ::GetPixel(screen, point.x, point.y);
    ::ReleaseDC(nullptr, screen);
    return colour;
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->processId && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleWindowOf(DWORD processId)
{
    Search search = {processId, nullptr};
    ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool PageShown(HWND window)
{
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = L"";
        ::GetClassNameW(child, className, 16);
        if (std::wcscmp(className, L"#32770") == 0 && ::IsWindowVisible(child))
            return true;
    }
    return false;
}

struct Moments {
    double shown = -1;      // seconds from CreateProcess until shown(window) held; -1: never
    double complete = -1;   // and until complete(window) held as well
};

template <typename Shown, typename Complete>
Moments TimeToWindow(const std::wstring& commandLine, const std::vector<std::wstring>& env, Shown shown,
                     Complete complete)
{
    Moments moments;
    const double start = SecondsNow();
    testsupport::RunningProgram program(commandLine, env);
    if (!program.Started())
        return moments;
    while (SecondsNow() - start < 60) {
        HWND window = VisibleWindowOf(program.ProcessId());
        if (window && moments.shown < 0 && shown(window))
            moments.shown = SecondsNow() - start;
        if (window && moments.shown >= 0 && complete(window)) {
            moments.complete = SecondsNow() - start;
            break;
        }
        // A look, not a wait: a wait that times out notes the screen, which this poll must not do.
        if (program.WaitForExit(0))
            return Moments();
        ::Sleep(1);
    }
    // Ended the way a user ends it, so that the next run starts from the same state.
    if (HWND window = VisibleWindowOf(program.ProcessId()))
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    program.WaitForExit(30000);
    // The screen must have lost the window's pixels before the next run looks for them.
    for (int i = 0; i < 200 && (Near(ScreenPixel(kPagePoint), kPageColour) || Near(ScreenPixel(kPagePoint), kFloorColour)); ++i)
        ::Sleep(10);
    return moments;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* runsOption = Option(argc, argv, L"--runs");
    const int runs = runsOption ? _wtoi(runsOption) : 7;
    const std::wstring bin = testsupport::TestProgramDir();

    // The sample machine of scripts/run, in a scratch folder; no server answers.
    testsupport::ScratchFolder root, temp;
    std::wstring error;
    if (!machineharness::PrepareSampleMachine(L"mbr-bios", root.Path(), error)) {
        std::fwprintf(stderr, L"startup bench: %ls\n", error.c_str());
        return 1;
    }
    const std::vector<std::wstring> env = {
        L"TEMP=" + temp.Path(), L"TMP=" + temp.Path(),
        L"VARNIX_MACHINE=" + machineharness::MachineDescriptionPath(L"mbr-bios"),
        L"VARNIX_BCDEDIT_JOURNAL=" + root.Path() + L"\\bcdedit.journal",
        L"VARNIX_RESTART_RECORD=" + root.Path() + L"\\restart.record",
        L"VARNIX_SERVER_ADDRESSES=http://127.0.0.1:9/varnix/server.ini"};
    const std::wstring varnix = L"\"" + machineharness::BuildPath(L"bin\\VarnixSim.exe") + L"\"";
    const std::wstring floor = L"\"" + bin + L"MinimalDialog.exe\"";

    std::vector<double> varnixTimes, wholePageTimes, floorTimes;
    for (int run = 0; run < runs; ++run) {
        const auto floorShown = [](HWND) { return Near(ScreenPixel(kPagePoint), kFloorColour); };
        floorTimes.push_back(TimeToWindow(floor, env, floorShown, floorShown).shown);
        const Moments ours = TimeToWindow(
            varnix, env,
            [](HWND window) {
                const COLORREF header = ScreenPixel(kHeaderPoint);
                return PageShown(window) && Near(ScreenPixel(kPagePoint), kPageColour) &&
                       GetBValue(header) > GetRValue(header) + 60;
            },
            [](HWND) {
                const COLORREF edge = ScreenPixel(kPageEdgePoint), next = ScreenPixel(kNextButtonPoint);
                return Near(edge, RGB(0, 0, 255)) && Near(ScreenPixel(kLastStepPoint), kLastStepColour) &&
                       !Near(next, kPageColour) && !Near(next, RGB(255, 255, 255)) &&
                       Near(ScreenPixel(kProgressEndPoint), kProgressEndColour);
            });
        varnixTimes.push_back(ours.shown);
        wholePageTimes.push_back(ours.complete);
    }
    machineharness::ReleaseSampleMachine();
    const double ours = Median(varnixTimes), wholePage = Median(wholePageTimes), least = Median(floorTimes);
    if (ours < 0 || wholePage < 0 || least < 0) {
        std::wprintf(L"startup: a window never showed (VarnixSim %.3f s, its whole page %.3f s, minimal dialog %.3f s)\n",
                     ours, wholePage, least);
        return 1;
    }
    std::wprintf(L"startup: VarnixSim.exe to the painted system check page %.3f s, minimal dialog (floor) %.3f s "
                 L"(median of %d): ratio %.2fx (goal <= 1.5x)\n",
                 ours, least, runs, ours / least);
    std::wprintf(L"startup: VarnixSim.exe to the whole page drawn (step bar, Next button, progress bar) %.3f s: ratio %.2fx\n",
                 wholePage, wholePage / least);
    return 0;
}
