// How soon the USB page's user-interface thread answers a posted message while a worker thread
// of the page works: idle (the floor), a console tool running through RunProcessAndWait, the
// 2 GiB image copied through the page's CopyFileWithProgress with its status line on screen,
// and the page's progress routine called once per 64 KiB of that image (Wine's platform copy
// never calls it; Windows calls it once per chunk). A message is posted every 5 ms while the work
// runs; the delay from PostMessage to the page's handler is printed as its 99th percentile and
// maximum beside the 50 ms goal. No reference tool applies. Needs a display.
//   UsbResponsivenessBench --data IMAGE --out TARGET [--tool-seconds N]
#include <windows.h>
#include <process.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "app/util/ProcessUtil.h"
#include "bench/BenchSupport.h"
#include "bench/UsbCopyJob.h"
#include "classlib/GdiPlus.h"
#include "resources/resource.h"
#include "usbmaker/UsbMaker.h"

using bench::Option;
using bench::SecondsNow;

namespace {
const UINT WM_PROBE = WM_APP + 0x300;   // wParam: the probe's number
const DWORD kProbeIntervalMs = 5;
const size_t kMostProbes = 400000;       // half an hour of probes
const double kGoalMs = 50;
const DWORD kDrainMs = 10000;
const DWORD kProgressChunk = 64 << 10;

// When each probe was posted and when the page's thread handled it, by number.
class ProbeLog {
public:
    ProbeLog() : m_posted(kMostProbes), m_handled(kMostProbes) {}

    bool Post(HWND page)
    {
        const size_t number = m_postedCount;
        if (number >= kMostProbes)
            return false;
        m_posted[number] = SecondsNow();
        if (!::PostMessageW(page, WM_PROBE, number, 0))
            return false;
        m_postedCount = number + 1;
        return true;
    }
    void Handled(size_t number)
    {
        if (number < kMostProbes) {
            m_handled[number] = SecondsNow();
            m_handledCount.fetch_add(1, std::memory_order_release);
        }
    }
    bool AllHandled(DWORD timeoutMs) const
    {
        const DWORD start = ::GetTickCount();
        while (m_handledCount.load(std::memory_order_acquire) < m_postedCount) {
            if (::GetTickCount() - start > timeoutMs)
                return false;
            ::Sleep(1);
        }
        return true;
    }
    size_t PostedCount() const { return m_postedCount; }
    double DelayMs(size_t number) const { return (m_handled[number] - m_posted[number]) * 1000; }

private:
    std::vector<double> m_posted, m_handled;
    size_t m_postedCount = 0;   // written by the posting thread only
    std::atomic<size_t> m_handledCount{0};
};

// The USB page, answering the probes on its own thread.
class ProbedUsbPage : public CUsbMaker {
public:
    explicit ProbedUsbPage(ProbeLog& log) : m_log(log) {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_PROBE) {
            m_log.Handled(wParam);
            result = 0;
            return true;
        }
        return CUsbMaker::OnMessage(message, wParam, lParam, result);
    }

private:
    ProbeLog& m_log;
};

// The page on a thread of its own with a message loop, as the main window's thread runs it, in
// its busy face (the animation playing, the status lines shown).
struct PageThread {
    ProbeLog log;
    ProbedUsbPage* page = nullptr;
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    unsigned threadId = 0;

    static unsigned __stdcall Main(void* context)
    {
        auto& self = *static_cast<PageThread*>(context);
        CWnd frame;
        ProbedUsbPage page(self.log);
        if (frame.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, {0, 0, 920, 440}, nullptr, 0) &&
            page.Create(IDD_USBMAKER_PAGE, &frame)) {
            page.ShowWindow(SW_SHOW);
            page.SetPageState(kUsbPageBusy, FALSE);
            page.UpdateWindow();
            self.page = &page;
        }
        ::SetEvent(self.ready);
        MSG message;
        while (self.page && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (page.PreTranslateMessage(&message))
                continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        self.page = nullptr;
        page.DestroyWindow();
        frame.DestroyWindow();
        return 0;
    }
    bool Start()
    {
        thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Main, this, 0, &threadId));
        return thread && ::WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0 && page;
    }
    void Stop()
    {
        ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
};

struct Figures {
    double p99Ms = 0, maxMs = 0;
    size_t messages = 0;
    double workSeconds = 0;
};

unsigned __stdcall RunWork(void* work)
{
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}

// Runs work on a worker thread and probes the page until it ends; false when a probe could not
// be posted or was never handled.
bool Measure(PageThread& host, std::function<void()> work, Figures& figures)
{
    const size_t first = host.log.PostedCount();
    const double start = SecondsNow();
    HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunWork, &work, 0, nullptr));
    if (!worker)
        return false;
    // The first probe goes at once, so that a work shorter than the interval (a small image) is
    // probed as well.
    bool posted = true;
    do
        posted = host.log.Post(host.page->m_hWnd) && posted;
    while (::WaitForSingleObject(worker, kProbeIntervalMs) == WAIT_TIMEOUT);
    figures.workSeconds = SecondsNow() - start;
    ::CloseHandle(worker);
    if (!posted || !host.log.AllHandled(kDrainMs))
        return false;
    std::vector<double> delays;
    for (size_t number = first; number < host.log.PostedCount(); ++number)
        delays.push_back(host.log.DelayMs(number));
    if (delays.empty())
        return false;
    std::sort(delays.begin(), delays.end());
    const size_t p99 = static_cast<size_t>(std::ceil(0.99 * delays.size())) - 1;
    figures.p99Ms = delays[p99];
    figures.maxMs = delays.back();
    figures.messages = delays.size();
    return true;
}

// The page's progress routine called as a copy of the job's size in chunks of the given size
// would call it, had the platform called it at all: the status-line updates alone.
void CallProgressRoutine(ProbedUsbPage& page, const bench::UsbCopyJob& job, ULONGLONG chunkBytes)
{
    LARGE_INTEGER total, transferred, zero = {};
    total.QuadPart = static_cast<LONGLONG>(job.bytes);
    page.m_strCopyName = job.record.title;
    for (ULONGLONG done = chunkBytes; done < job.bytes + chunkBytes; done += chunkBytes) {
        transferred.QuadPart = static_cast<LONGLONG>(done < job.bytes ? done : job.bytes);
        CUsbMaker::CopyProgressRoutine(total, transferred, zero, zero, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr,
                                       &page);
    }
}

void Print(const wchar_t* what, const Figures& figures)
{
    wprintf(L"usb page responsiveness, %ls: 99th percentile %.1f ms, max %.1f ms over %zu messages (%.1f s); "
            L"goal 99th percentile <= %.0f ms\n",
            what, figures.p99Ms, figures.maxMs, figures.messages, figures.workSeconds, kGoalMs);
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// The percentage that the status line shows last ("...已完成NN%..."), or -1.
int PercentShown(const ProbedUsbPage& page)
{
    wchar_t text[256] = L"";
    ::GetWindowTextW(page.m_txtStatusUpper.m_hWnd, text, 256);
    const wchar_t* done = wcsstr(text, L"已完成");
    return done ? _wtoi(done + 3) : -1;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* data = Option(argc, argv, L"--data");
    const wchar_t* out = Option(argc, argv, L"--out");
    const wchar_t* toolSecondsText = Option(argc, argv, L"--tool-seconds");
    const int toolSeconds = toolSecondsText ? _wtoi(toolSecondsText) : 6;
    if (!data || !out || toolSeconds <= 0) {
        fwprintf(stderr, L"usage: UsbResponsivenessBench --data IMAGE --out TARGET [--tool-seconds N]\n");
        return 2;
    }
    bench::UsbCopyJob job;
    std::wstring error;
    if (!bench::PrepareUsbCopyJob(data, out, job, error) || !bench::RemoveCopyTarget(job)) {
        fwprintf(stderr, L"usb responsiveness: %ls\n", error.empty() ? L"cannot delete the target" : error.c_str());
        return 1;
    }
    const std::wstring tool = ProgramFolder() + L"DottingConsoleTool.exe";
    if (::GetFileAttributesW(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fwprintf(stderr, L"usb responsiveness: %ls is missing\n", tool.c_str());
        return 1;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    LoadResourcePackAtStartup(theApp);

    int status = 0;
    PageThread host;
    if (!host.Start()) {
        fwprintf(stderr, L"usb responsiveness: the page did not open (is there a display?)\n");
        return 1;
    }
    Figures idle, toolRun, copyRun, progressRun;
    int toolExit = -1;
    BOOL copied = FALSE;
    const std::wstring toolArguments = std::to_wstring(toolSeconds);
    const bool measured =
        Measure(host, [] { ::Sleep(3000); }, idle) &&
        Measure(host, [&] { toolExit = RunProcessAndWait(tool.c_str(), toolArguments.c_str()); }, toolRun) &&
        Measure(host, [&] { copied = host.page->CopyFileWithProgress(job.record, job.target); }, copyRun);
    const int percentShownByCopy = PercentShown(*host.page);
    const bool progressMeasured =
        measured && Measure(host, [&] { CallProgressRoutine(*host.page, job, kProgressChunk); }, progressRun);
    const int percentShownByRoutine = PercentShown(*host.page);
    host.Stop();
    if (!measured || !progressMeasured) {
        fwprintf(stderr, L"usb responsiveness: probes were lost\n");
        status = 1;
    } else if (toolExit != 0) {
        fwprintf(stderr, L"usb responsiveness: the tool ended with %d\n", toolExit);
        status = 1;
    } else if (!copied || !bench::TargetMatchesSource(job, error)) {
        fwprintf(stderr, L"usb responsiveness: the copy failed: %ls\n", error.c_str());
        status = 1;
    } else {
        Print(L"the page idle", idle);
        Print(L"a console tool running", toolRun);
        Print(L"the image copied", copyRun);
        if (percentShownByCopy < 0)
            wprintf(L"usb page responsiveness: the copy left the status line without a percentage: the platform "
                    L"never called the progress routine\n");
        else
            wprintf(L"usb page responsiveness: the copy left the status line at %d%%\n", percentShownByCopy);
        const double calls = std::ceil(static_cast<double>(job.bytes) / kProgressChunk);
        wchar_t what[128];
        swprintf(what, 128, L"the progress routine called per %lu KiB of the image", kProgressChunk >> 10);
        Print(what, progressRun);
        wprintf(L"usb page responsiveness: the progress routine took %.1f us a call with the status line on screen "
                L"(%.0f calls, %.2f s; the line showed %d%% last)\n",
                progressRun.workSeconds / calls * 1e6, calls, progressRun.workSeconds, percentShownByRoutine);
    }
    bench::RemoveCopyTarget(job);
    Gdiplus::GdiplusShutdown(token);
    return status;
}
