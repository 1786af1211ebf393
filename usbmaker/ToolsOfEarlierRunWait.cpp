/*
 * Holds a job back while a disk tool left by an earlier run still runs. It shows a status line and
 * polls until the tool ends or the page's job is stopping.
 */
#include "usbmaker/ToolsOfEarlierRunWait.h"
#include "app/MyLog.h"
#include "usbmaker/ToolsAtWork.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kWaitingForEarlierTool[] = L"上次运行留下的磁盘工具仍在操作U盘,请稍候 . . .";
}  // namespace

bool WaitForToolsLeftByEarlierRun(CUsbMaker& page)
{
    // Returns at once, leaving the status line untouched, when no such tool runs.
    if (!IsToolOfEarlierRunAtWork())
        return true;
    g_MyLog.Log(1, L"USB page: a disk tool of an earlier run is still at work; the job waits for its end");
    page.SetUpperStatus(kWaitingForEarlierTool);
    const bool ended = WaitForToolsOfEarlierRuns([&page] { return page.IsJobStopping(); });
    g_MyLog.Log(1, ended ? L"USB page: the earlier run's disk tools have ended; the job goes on"
                         : L"USB page: the program closes while an earlier run's disk tool is at work");
    return ended;
}
