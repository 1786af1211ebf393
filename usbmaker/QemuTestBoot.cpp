// The emulator test: the chosen stick booted in QEMU, with BIOS or EFI firmware, so the user sees
// whether the PE boot menu comes up. QEMU reads the stick through a snapshot (its writes go to a
// temporary overlay), so the test may run beside any other job of the page. The program never
// stops the emulator; it only keeps a hint in the emulator window's title while it runs.
#include <process.h>
#include <vector>
#include "app/MyLog.h"
#include "app/util/ProcessUtil.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"
#include "controls/MyMessageBox.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kEmulatorFailed[] = L"模拟器启动失败,无法进行模拟启动测试,请稍后重试";
const wchar_t kHintTitle[] = L"QEMU (模拟测试中 - 按住 Ctrl+Alt 释放鼠标,测试过程出现PE引导界面就算成功的)";
const int kWindowSearches = 60;
const DWORD kWindowSearchPause = 1000;
const DWORD kRetitlePause = 200;
// A hung emulator must not hold the test thread (and with it the page's end).
const UINT kRetitleTimeout = 1000;

// What the window search looks for and finds; one test runs at a time.
DWORD g_qemuProcessId = 0;
HWND g_qemuWindow = nullptr;

// The folder is quoted: the work folder may lie below a path with blanks.
CString QemuArguments(const CString& qemuFolder, int firmware, int diskNumber)
{
    CString arguments;
    arguments.Format(L"-L \"%s\" -m 1024 -localtime %s -snapshot -hda \\\\.\\PhysicalDrive%d  -boot c -hdb \"%s\\hd.vmdk\"",
                     qemuFolder.GetString(), firmware == 0 ? L"-vga std" : L"-bios efi64.bin", diskNumber,
                     qemuFolder.GetString());
    return arguments;
}
}  // namespace

BOOL CALLBACK FindQemuWindowProc(HWND window, LPARAM)
{
    wchar_t title[261] = {};
    ::GetWindowTextW(window, title, 260);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != g_qemuProcessId || !wcsstr(title, L"QEMU"))
        return TRUE;
    g_qemuWindow = window;
    return FALSE;
}

unsigned __stdcall CUsbMaker::BootTestThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->TestBootInQemu();
    return 0;
}

bool CUsbMaker::PauseUnlessClosing(DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds && !m_bClosing; waited += 50)
        ::Sleep(50);
    return !m_bClosing;
}

void CUsbMaker::TestBootInQemu()
{
    const CString qemuFolder = theApp.m_strWorkDir + L"\\tools\\qemu";
    const CString program = qemuFolder + L"\\qemu.exe";
    const CString commandLine = L"\"" + program + L"\" " + QemuArguments(qemuFolder, m_nBootFirmware, m_nDiskNumber);
    std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    // Hides the emulator's console; its display window shows all the same.
    STARTUPINFOW startup = ToolStartupInfo(theApp.m_bDebugMode);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        g_MyLog.Log(1, L"Emulator test could not start %s: %s", commandLine.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        ShowBox(kEmulatorFailed, 0x10, TRUE, 10);
        return;
    }
    g_MyLog.Log(1, L"Emulator test started: %s", commandLine.GetString());
    g_qemuProcessId = process.dwProcessId;
    g_qemuWindow = nullptr;
    auto running = [&] { return ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; };
    // An emulator that has ended shows no window any more: the search stops with it.
    for (int search = 0; search < kWindowSearches && running(); ++search) {
        g_qemuWindow = nullptr;
        ::EnumWindows(FindQemuWindowProc, 0);
        if (g_qemuWindow || !PauseUnlessClosing(kWindowSearchPause))
            break;
    }
    // An emulator that ended without ever showing its window did not start the test.
    if (!g_qemuWindow && !running() && !m_bClosing) {
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        g_MyLog.Log(1, L"Emulator test ended without a window (exit code %lu)", exitCode);
        ShowBox(kEmulatorFailed, 0x10, TRUE, 10);
    }
    m_bBootTestRunning = TRUE;
    // The emulator retitles its window now and then: the hint is put back until it ends. A page
    // that goes away stops watching and leaves the emulator running.
    while (running() && !m_bClosing) {
        if (g_qemuWindow) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(g_qemuWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kHintTitle),
                                  SMTO_BLOCK | SMTO_ABORTIFHUNG, kRetitleTimeout, &ignored);
        }
        PauseUnlessClosing(kRetitlePause);
    }
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    m_bBootTestRunning = FALSE;
}
