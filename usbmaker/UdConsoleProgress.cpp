// Writing into the stick's UD area with fbinst, whose progress exists only as dots in its own
// console, and reading what fbinst says of the UD area.
#include <vector>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/ProcessUtil.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/FbinstInfoText.h"
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/ToolsAtWork.h"
#include "usbmaker/UdFileTarget.h"
#include "usbmaker/UsbMaker.h"

namespace {
// Between two looks at the tool's console: often enough for every dot, without a core spent on
// looking.
const DWORD kConsolePollMs = 50;
const DWORD kUnattachedWaitMs = 600000;
const int kConsoleCells = 20;

void ShowPercent(CUsbMaker& page, const CString& status, int percent)
{
    CString text;
    text.Format(L"%s,已完成%d%%", status.GetString(), percent);
    page.SetUpperStatus(text);
}
}  // namespace

BOOL CUsbMaker::RunToolWithConsoleProgress(const CString& fbinstPath, const CString& filePath, const CString& status,
                                           const CString& udName)
{
    SetUpperStatus(status);
    const UdFileTarget target = ChooseUdFileTarget(udName, filePath, m_strUdBootDir, m_strUdGrubDir, m_strUdImgsDir);
    if (!m_pStickGuard)
        return FALSE;
    std::optional<ConfirmedStick> stick = m_pStickGuard->Confirm();
    if (!stick)
        return FALSE;
    const CString arguments = target.loadWhole ? FbinstLoadArguments(*stick, filePath)
                                               : FbinstAddArguments(*stick, target.udPath, filePath);
    const CString commandLine = QuoteLeadingProgramPath(fbinstPath + L" " + arguments);
    std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    STARTUPINFOW startup = ToolStartupInfo(theApp.m_bDebugMode);
    // No creation flags: the tool gets a console of its own, which is where its dots appear.
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        g_MyLog.Log(1, L"Disk tool could not start: %s", commandLine.GetString());
        return FALSE;
    }
    Pause(m_diskToolTiming.pauseMs);
    // A process holds one console at most: one it was given (started from a console) is let go
    // first. The program itself has none.
    ::FreeConsole();
    if (::AttachConsole(process.dwProcessId)) {
        // The console's own buffer: the program's standard output may be a file.
        const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
        int shown = 0;
        // Followed until it ends, or until the user closes the program: fbinst then goes on alone.
        while (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0 && !m_bClosing) {
            wchar_t cells[kConsoleCells] = {};
            DWORD read = 0;
            if (console != INVALID_HANDLE_VALUE &&
                ::ReadConsoleOutputCharacterW(console, cells, kConsoleCells, COORD{0, 0}, &read)) {
                const int percent = ConsoleDotsPercent(cells, static_cast<int>(read));
                if (percent != shown) {
                    shown = percent;
                    ShowPercent(*this, status, percent);
                }
            }
            ::Sleep(kConsolePollMs);
        }
        if (console != INVALID_HANDLE_VALUE)
            ::CloseHandle(console);
        ::FreeConsole();
    } else {
        for (DWORD waited = 0; waited < kUnattachedWaitMs && !m_bClosing &&
                               ::WaitForSingleObject(process.hProcess, kConsolePollMs) == WAIT_TIMEOUT;
             waited += kConsolePollMs) {
        }
    }
    DWORD exitCode = STILL_ACTIVE;
    const bool stillRunning = ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
    if (stillRunning) {
        // Left working on the stick: nothing destructive runs beside it, in this job or the next.
        m_pStickGuard->NoteToolStillRunning();
        HANDLE kept = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), process.hProcess, ::GetCurrentProcess(), &kept, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
            KeepToolAtWork(kept);
    }
    // Only fbinst's own word counts: a file it could not write (or is still writing) is not there.
    const bool written = !stillRunning && ::GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == 0;
    g_MyLog.Log(1, L"Disk tool: %s -> %lu", commandLine.GetString(), exitCode);
    if (written)
        ShowPercent(*this, status, 100);
    else
        g_MyLog.Log(1, L"UD area write failed (exit code %lu): %s", exitCode, filePath.GetString());
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (m_diskToolTiming.stepEnded)
        m_diskToolTiming.stepEnded(L"UD area write");
    return written;
}

int CUsbMaker::FbinstQueryUdSize(const CString& fbinstPath, unsigned int* sizeMb)
{
    if (!m_pStickGuard)
        return kUdSizeUnknown;
    FbinstRestoreMbr(fbinstPath, *m_pStickGuard, m_toolRunner);
    // A stick the guard refused (or a job that stops) is not asked anything more.
    if (m_pStickGuard->HasRefused())
        return kUdSizeUnknown;
    CString commandLine = fbinstPath + L" " + FbinstInfoArguments(m_nDiskNumber);
    const FbinstInfo info = ReadFbinstInfo(RunProcessCaptureOutput(commandLine));
    if (info.printed && !info.notInitialized && info.corrupted) {
        SetUpperStatus(L"正在修复主引导记录(MBR)，请稍候 . . .");
        if (!FbinstRestoreMbr(fbinstPath, *m_pStickGuard, m_toolRunner))
            return kUdMbrNotRepaired;
    }
    return UdDataSize(info, sizeMb);
}
