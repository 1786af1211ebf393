/*
 * Drives the built VarnixSim.exe from outside, under Wine, for the end-to-end road tests.
 * SampleServer starts or attaches to a Python sample server on the host, learns its ports from the
 * ports.txt file that server writes, and keeps the plain server.ini text so checks can look up
 * values and sections. Program wraps the started process: wizard pages are found by child controls
 * that only they carry, and clicks are posted as WM_COMMAND messages, so each wait polls every 50
 * ms until it succeeds, times out or the program exits. PrepareRoadMachine, RoadServerOptions and
 * RoadEnvironment set the stage, and DriveToOsChoice, DriveToDownloadPage and FinishRoad walk the
 * wizard in that order.
 */
#include "tests/e2e/RoadHarness.h"
#include <objidl.h>
#include <shlobj.h>
#include <gdiplus.h>
#include <cstdio>
#include <cstdlib>
#include "app/crypto/Md5Hash.h"
#include "app/net/HttpClient.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/PngFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"

namespace road {

namespace {
// Signatures of Wine's kernel32 exports that convert between Windows and host paths; each returns
// a buffer from the process heap that the caller frees with HeapFree.
typedef char*(CDECL* UnixFileNameFn)(LPCWSTR);
typedef WCHAR*(CDECL* DosFileNameFn)(LPCSTR);

// Returns an empty string when the export is absent or the conversion fails, so host commands then
// get an empty path.
std::string UnixPathOf(const std::wstring& windowsPath)
{
    // The cast goes through a plain function pointer type rather than straight from FARPROC to the
    // typed pointer.
    auto convert = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = convert ? convert(windowsPath.c_str()) : nullptr;
    if (!unixPath)
        return std::string();
    std::string result = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

// The reverse of UnixPathOf, with the same empty result when the export or the conversion fails.
std::wstring WindowsPathOf(const std::string& unixPath)
{
    auto convert = reinterpret_cast<DosFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* dosPath = convert ? convert(unixPath.c_str()) : nullptr;
    if (!dosPath)
        return std::wstring();
    std::wstring result = dosPath;
    ::HeapFree(::GetProcessHeap(), 0, dosPath);
    return result;
}

// Widens byte by byte, so only ASCII keeps its meaning; UTF-8 bytes come through as separate code
// units, which ConfigText narrows back.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Starts a host program through Wine. A Unix program gives Wine no process to wait for: the
// callers watch the files it writes instead.
bool StartHost(const std::wstring& program, const std::vector<std::string>& arguments, const std::wstring& outputPath)
{
    // The program path and every argument are wrapped in double quotes, so paths with spaces stay
    // one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" \"" + Widen(argument) + L"\"";
    // Its output goes to a file: a handle on the test's own output would keep ctest waiting.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    // OPEN_ALWAYS plus the seek to the end appends, so several starts share one log (server.out
    // gets both the serve and the stop output).
    const HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetFilePointer(output, 0, nullptr, FILE_END);
    // Standard input reads from NUL, so a host program that reads input gets end of file at once.
    const HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    // Handles are inherited (TRUE) so the child gets the output file and NUL; this process closes
    // its own copies right after.
    const BOOL started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                         &startup, &process);
    ::CloseHandle(output);
    ::CloseHandle(input);
    if (!started) {
        std::fprintf(stderr, "cannot start %ls (error %lu)\n", program.c_str(), ::GetLastError());
        return false;
    }
    // The process is not waited for; as noted above, callers watch the files it writes.
    if (process.hThread)
        ::CloseHandle(process.hThread);
    if (process.hProcess)
        ::CloseHandle(process.hProcess);
    return true;
}

// Reads name=number from the ports text, matched at the start of the text or of a line; 0 when
// absent. Example: for "http=8080\nhttps=8443" and "https", "https=" is first found at 10, so the
// "\nhttps=" search gives 9 and at becomes 10, parsing 8443; for "http" the key "http=" sits at 0
// and cannot match "https=".
int PortOf(const std::string& ports, const char* name)
{
    const std::string key = std::string(name) + "=";
    size_t at = ports.find(key);
    if (at != 0 && at != std::string::npos)
        at = ports.find("\n" + key) == std::string::npos ? std::string::npos : ports.find("\n" + key) + 1;
    return at == std::string::npos ? 0 : std::atoi(ports.c_str() + at + key.size());
}

// Carries the page sought into FindShownPage and the matching window back out.
struct PageSearch {
    Page page;
    HWND found;
};

// Each page by a control that only it has.
bool IsPage(HWND window, Page page)
{
    // The final step also demands that 10108, the system check's mark, is absent, so a
    // system-check window never counts as the final step.
    switch (page) {
    case Page::SystemCheck: return ::GetDlgItem(window, 10108) != nullptr;
    case Page::UserFolders: return ::GetDlgItem(window, 1021) != nullptr && ::GetDlgItem(window, 1023) != nullptr;
    case Page::OsChoice: return ::GetDlgItem(window, 500) != nullptr;
    case Page::Download: return ::GetDlgItem(window, 10150) != nullptr;
    case Page::FinalStep:
        return ::GetDlgItem(window, 10110) != nullptr && ::GetDlgItem(window, 10108) == nullptr;
    }
    return false;
}

// Names used in timeout notes only; "?" for a value outside the enum.
std::string PageName(Page page)
{
    switch (page) {
    case Page::SystemCheck: return "system check";
    case Page::UserFolders: return "user folders";
    case Page::OsChoice: return "OS choice";
    case Page::Download: return "download";
    case Page::FinalStep: return "final step";
    }
    return "?";
}

// EnumChildWindows callback: only a visible match counts, so a page that exists as a window but is
// hidden is skipped; returning FALSE stops the enumeration.
BOOL CALLBACK FindShownPage(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<PageSearch*>(lParam);
    if (::IsWindowVisible(window) && IsPage(window, search->page)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// State for FindMessageBox: the program's process id, its main window to skip, the box found and
// an optional list.
struct BoxSearch {
    DWORD processId;
    HWND main;
    HWND found;
    std::vector<HWND>* all;   // when set, every box is listed, not only the first
};

// EnumWindows callback: a box is any visible top-level window of the program's process, other than
// the main window, that has a child with id 103, the id Answer clicks for the first button.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->processId && window != search->main && ::IsWindowVisible(window) &&
        ::GetDlgItem(window, 103) != nullptr) {
        search->found = window;
        // In list mode enumeration goes on and found ends as the last box seen; otherwise it stops
        // at the first.
        if (!search->all)
            return FALSE;
        search->all->push_back(window);
    }
    return TRUE;
}

}  // namespace

// ---- the sample server ------------------------------------------------------------------------

bool SampleServer::Start(const std::wstring& state, const std::vector<std::string>& options)
{
    // Options are kept so Launch can pass them; ports are zeroed so Launch passes 0 as --http-port
    // and --https-port, and the real ports are read back from ports.txt.
    m_state = state;
    m_options = options;
    ::CreateDirectoryW(m_state.c_str(), nullptr);
    m_httpPort = m_httpsPort = 0;
    if (!Launch())
        return false;
    // The plain configuration, for the values the checks compare with.
    HttpPage page;
    // Fetching the plain server.ini also shows that the HTTP listener answers; a failed fetch
    // fails Start.
    if (!HttpGetToString(("http://127.0.0.1:" + std::to_string(m_httpPort) + "/varnix/server.ini").c_str(), page))
        return false;
    m_config = page.body;
    return true;
}

// Uses a server started elsewhere: nothing is launched, the ports come from its ports file, and
// m_attached makes Stop leave that server running.
bool SampleServer::Attach(const std::wstring& state)
{
    m_state = state;
    m_attached = true;
    const std::string ports = scratch::ReadBytes(m_state + L"\\ports.txt");
    m_httpPort = PortOf(ports, "http");
    m_httpsPort = PortOf(ports, "https");
    HttpPage page;
    if (!m_httpPort ||
        !HttpGetToString(("http://127.0.0.1:" + std::to_string(m_httpPort) + "/varnix/server.ini").c_str(), page))
        return false;
    m_config = page.body;
    return true;
}

bool SampleServer::Launch()
{
    // "serve" in a process of its own: the script's own "start" needs an interpreter path that a
    // start through Wine does not give it.
    std::vector<std::string> arguments = {ROAD_SAMPLE_SERVER, "serve", "--state", UnixPathOf(m_state),
                                          "--oem", ROAD_OEM_INI, "--certs", ROAD_TEST_CA_DIR,
                                          "--http-port", std::to_string(m_httpPort),
                                          "--https-port", std::to_string(m_httpsPort)};
    // Extra options, such as those of RoadServerOptions, go after the fixed ones.
    arguments.insert(arguments.end(), m_options.begin(), m_options.end());
    // The old ports file is deleted first, so the wait below sees only the file this server
    // writes.
    const std::wstring portsPath = m_state + L"\\ports.txt";
    ::DeleteFileW(portsPath.c_str());
    // ROAD_PYTHON is a host path, turned into a Windows path so CreateProcessW can start it under
    // Wine.
    if (!StartHost(WindowsPathOf(ROAD_PYTHON), arguments, m_state + L"\\server.out"))
        return false;
    waiting::WaitFor([&] { return ::GetFileAttributesW(portsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000,
                     "the sample server's ports file");
    ::Sleep(50);   // written in one go, but give the rename a moment
    const std::string ports = scratch::ReadBytes(portsPath);
    m_httpPort = PortOf(ports, "http");
    m_httpsPort = PortOf(ports, "https");
    // With no http port read, the server's own output is printed to show why it failed.
    if (!m_httpPort)
        std::fprintf(stderr, "the sample server did not start: %s\n", scratch::ReadBytes(m_state + L"\\server.out").c_str());
    return m_httpPort != 0;
}

void SampleServer::Stop()
{
    const std::wstring portsPath = m_state + L"\\ports.txt";
    // Nothing is stopped for an attached server, one never started, or one whose ports file is
    // already gone.
    if (m_attached || m_state.empty() || ::GetFileAttributesW(portsPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // The stop command runs as another host process against the same state folder, its output
    // appended to server.out.
    StartHost(WindowsPathOf(ROAD_PYTHON), {ROAD_SAMPLE_SERVER, "stop", "--state", UnixPathOf(m_state)},
              m_state + L"\\server.out");
    // The server takes its ports file away when it has closed its listeners.
    waiting::WaitFor([&] { return ::GetFileAttributesW(portsPath.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000,
                     "the sample server to take its ports file away");
}

std::wstring SampleServer::ConfigAddresses() const
{
    // The encrypted configuration first, over HTTPS when the server has it.
    const std::wstring secure = m_httpsPort ? L"https://127.0.0.1:" + std::to_wstring(m_httpsPort) + L"/varnix/server-enc.ini;" : L"";
    return secure + L"http://127.0.0.1:" + std::to_wstring(m_httpPort) + L"/varnix/server.ini";
}

// The server's log of requests, read whole from its state folder.
std::string SampleServer::RequestLog() const
{
    return scratch::ReadBytes(m_state + L"\\requests.log");
}

// Looks up key= inside [section] of the saved server.ini, which must use CRLF: the header must be
// followed directly by CRLF, and the section ends at the next CRLF followed by '['. Empty when the
// section or key is absent.
std::wstring SampleServer::ConfigValue(const wchar_t* section, const wchar_t* key) const
{
    // The configuration is UTF-8; the keys asked for are ASCII.
    const std::string& text = m_config;
    std::string wantedSection = "[" + std::string(section, section + wcslen(section)) + "]";
    const std::string wantedKey = std::string(key, key + wcslen(key)) + "=";
    size_t at = text.find(wantedSection + "\r\n");
    if (at == std::string::npos)
        return std::wstring();
    const size_t end = text.find("\r\n[", at);
    // Scanning starts after the header's CRLF; a last line without CRLF gives next as npos, and
    // substr takes the rest.
    for (size_t line = text.find("\r\n", at) + 2; line < text.size() && line < end;) {
        const size_t next = text.find("\r\n", line);
        const std::string entry = text.substr(line, next - line);
        // Prefix match on the whole "key=", so asking for "md5" never matches a line starting
        // "md5x=".
        if (entry.compare(0, wantedKey.size(), wantedKey) == 0)
            return Widen(entry.substr(wantedKey.size()));
        if (next == std::string::npos)
            break;
        line = next + 2;
    }
    return std::wstring();
}

// Narrowing each wchar_t back to a char restores the UTF-8 bytes, which are then decoded as UTF-8.
std::wstring SampleServer::ConfigText(const wchar_t* section, const wchar_t* key) const
{
    // ConfigValue widens byte by byte.
    const std::wstring bytes = ConfigValue(section, key);
    return testtext::FromUtf8(std::string(bytes.begin(), bytes.end()));
}

// Returns the name of the section holding an md5= line that equals md5 exactly. Example: in
// "\r\n[win7]\r\nmd5=ab\r\n", rfind of "\r\n[" before the md5 line lands on the header, open+3
// skips CR, LF and '[', and the name runs to ']', giving win7. Empty for an empty md5 or no match.
std::wstring SampleServer::SectionWithMd5(const std::wstring& md5) const
{
    if (md5.empty())
        return std::wstring();
    const size_t at = m_config.find("\r\nmd5=" + std::string(md5.begin(), md5.end()) + "\r\n");
    if (at == std::string::npos)
        return std::wstring();
    const size_t open = m_config.rfind("\r\n[", at);
    const size_t close = open == std::string::npos ? std::string::npos : m_config.find(']', open);
    return close == std::string::npos ? std::wstring() : Widen(m_config.substr(open + 3, close - open - 3));
}

// ---- a small disk -----------------------------------------------------------------------------

namespace {
// Runs a shell line on the host and waits for the file it touches last (Wine gives no process).
bool RunShell(const std::string& line, const std::wstring& doneMarker)
{
    ::DeleteFileW(doneMarker.c_str());
    // The marker is touched after the line whatever its exit status (joined with ';'), so success
    // must be checked apart, as SmallDisk does with its .ok file.
    if (!StartHost(WindowsPathOf("/bin/sh"), {"-c", line + "; touch '" + UnixPathOf(doneMarker) + "'"},
                   doneMarker + L".out"))
        return false;
    return waiting::WaitFor([&] { return ::GetFileAttributesW(doneMarker.c_str()) != INVALID_FILE_ATTRIBUTES; },
                            10000, "the host's shell to end: " + line);
}
}  // namespace

// Mounts a tmpfs of the given byte size over the folder on the host, so the program sees a small
// disk; the .ok file exists only when the mount succeeded and findmnt lists it, and m_mounted
// records that.
SmallDisk::SmallDisk(const std::wstring& folder, long long bytes) : m_folder(folder)
{
    const std::wstring marker = folder + L".mount";
    const std::string host = UnixPathOf(folder);
    RunShell("mount -t tmpfs -o size=" + std::to_string(bytes) + ",mode=0777 tmpfs '" + host + "' && findmnt '" + host +
                 "' > '" + UnixPathOf(marker) + ".ok'",
             marker);
    m_mounted = ::GetFileAttributesW((marker + L".ok").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Unmounts only what this object mounted; a lazy unmount detaches even while files inside are
// still open.
SmallDisk::~SmallDisk()
{
    if (m_mounted)
        RunShell("umount --lazy '" + UnixPathOf(m_folder) + "'", m_folder + L".umount");
}

// ---- the program ------------------------------------------------------------------------------

Program::Program(const std::vector<std::wstring>& env, const std::wstring& programPath)
    : m_program(L"\"" + (programPath.empty() ? testsupport::BuiltProgramPath(L"VarnixSim.exe") : programPath) + L"\"",
                env)
{
}

// The main window is looked up once and cached; ShownPage, MessageBox and PressClose rely on it
// having been set here.
HWND Program::MainWindow(DWORD timeoutMs, const char* file, int line)
{
    if (!m_main)
        m_main = m_program.WaitForVisibleWindow(timeoutMs, file, line);
    return m_main;
}

// EnumChildWindows visits all descendants, so a page nested inside another child window is found
// too.
HWND Program::ShownPage(Page page) const
{
    if (!m_main)
        return nullptr;
    PageSearch search = {page, nullptr};
    ::EnumChildWindows(m_main, FindShownPage, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Program::WaitForPage(Page page, DWORD timeoutMs, const char* file, int line) const
{
    const DWORD start = ::GetTickCount();
    do {
        if (HWND found = ShownPage(page))
            return found;
        ::Sleep(50);
    } while (::GetTickCount() - start < timeoutMs && !m_program.WaitForExit(0));
    // Reached on timeout or when the program has exited; the caller's file and line go into the
    // note and null is returned.
    waiting::NoteTimeout("the page " + PageName(page), ::GetTickCount() - start, file, line);
    return nullptr;
}

// At most 1023 characters are read; longer texts are cut.
std::wstring Program::Text(HWND page, int id) const
{
    wchar_t text[1024] = {};
    ::GetWindowTextW(Control(page, id), text, 1024);
    return text;
}

// Posted, not sent, so this returns at once and the program handles the click on its own thread;
// callers wait for the effect.
void Program::Click(HWND page, int id) const
{
    ::PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(page, id)));
}

// Simulates a mouse press at the control's middle in client coordinates, for controls that react
// to mouse messages rather than to a WM_COMMAND on the page.
void Program::Press(HWND page, int id) const
{
    const HWND control = Control(page, id);
    RECT rect = {};
    ::GetClientRect(control, &rect);
    const LPARAM middle = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::PostMessageW(control, WM_LBUTTONUP, 0, middle);
}

// Sent synchronously; BM_SETCHECK changes only the box's state, and the page gets no BN_CLICKED
// notification.
void Program::SetCheck(HWND page, int id, bool checked) const
{
    ::SendMessageW(Control(page, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Program::WaitForText(HWND page, int id, const std::wstring& part, DWORD timeoutMs, const char* file,
                          int line) const
{
    const DWORD start = ::GetTickCount();
    do {
        if (Text(page, id).find(part) != std::wstring::npos)
            return true;
        ::Sleep(50);
    } while (::GetTickCount() - start < timeoutMs && !m_program.WaitForExit(0));
    // One last read after the loop, so text that appeared during the final sleep still counts.
    if (Text(page, id).find(part) != std::wstring::npos)
        return true;
    waiting::NoteTimeout("\"" + testtext::Utf8(part) + "\" in control #" + std::to_string(id) + ", which read \"" +
                             testtext::Utf8(Text(page, id)) + "\"",
                         ::GetTickCount() - start, file, line);
    return false;
}

HWND Program::MessageBox() const
{
    BoxSearch search = {m_program.ProcessId(), m_main, nullptr, nullptr};
    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every box of the program, in EnumWindows order.
std::vector<HWND> Program::MessageBoxes() const
{
    std::vector<HWND> boxes;
    BoxSearch search = {m_program.ProcessId(), m_main, nullptr, &boxes};
    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
    return boxes;
}

HWND Program::WaitForMessageBox(DWORD timeoutMs, const char* file, int line) const
{
    const DWORD start = ::GetTickCount();
    do {
        if (HWND box = MessageBox())
            return box;
        ::Sleep(50);
    } while (::GetTickCount() - start < timeoutMs && !m_program.WaitForExit(0));
    waiting::NoteTimeout("a message box of the program", ::GetTickCount() - start, file, line);
    return nullptr;
}

// first picks button id 103, otherwise 104; posted like Click.
void Program::Answer(HWND box, bool first) const
{
    const int id = first ? 103 : 104;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, id)));
}

// Posts a click of control 10101 to the main window itself; MainWindow must have been called
// first, or the message goes to a null window.
void Program::PressClose()
{
    ::PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(10101, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_main, 10101)));
}

// Fails without a main window; otherwise waits settleMs, captures the window's screen rectangle
// and saves it as PNG.
bool Program::Screenshot(const std::wstring& path, DWORD settleMs)
{
    RECT rect;
    if (!m_main || !::GetWindowRect(m_main, &rect))
        return false;
    ::Sleep(settleMs);
    HBITMAP bitmap = waiting::ScreenBitmap(rect);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // GDI+ is started just for this save and shut down after it, per call.
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    const bool saved = testpng::SaveBitmapPng(bitmap, path);
    Gdiplus::GdiplusShutdown(token);
    ::DeleteObject(bitmap);
    return saved;
}

// Raises the main window without activating it, so the screen pixel read belongs to it, then
// converts window client coordinates to screen ones.
COLORREF Program::Pixel(HWND window, int x, int y)
{
    if (m_main)
        ::SetWindowPos(m_main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    POINT point = {x, y};
    ::ClientToScreen(window, &point);
    HDC screen = ::GetDC(nullptr);
    const COLORREF colour = ::GetPixel(screen, point.x, point.y);
    ::ReleaseDC(nullptr, screen);
    return colour;
}

// Hex MD5 digest of the file's contents, the form that SectionWithMd5 looks for.
std::wstring FileMd5(const std::wstring& path)
{
    return GetFileMd5Hex(path.c_str()).GetString();
}


namespace {
// Control ids used across the wizard: Next, the keep-desktop box, the final status text and the
// system check's network row.
enum { kNextId = 10109, kDesktopBoxId = 1020, kFinalStatusId = 10110, kNetworkRowId = 10149 };
const DWORD kPageWait = 60000;
const DWORD kDownloadWait = 120000;

// An empty screens folder turns every picture off.
void Shot(Program& program, const std::wstring& screens, const wchar_t* name)
{
    if (!screens.empty())
        program.Screenshot(screens + L"\\" + name + L".png");
}
}  // namespace

// Lays out the mbr-bios sample, removes the placed PE file and its key from the download folder so
// the run acts as a first run, and adds a small desktop tree and a document to the simulated
// profile.
bool PrepareRoadMachine(const std::wstring& root, std::wstring& error)
{
    using namespace machineharness;
    if (!PrepareSampleMachine(L"mbr-bios", root, error))
        return false;
    const OemValues oem = ReadOemValues();
    const std::wstring downloads = root + L"\\data\\" + oem.dirName;
    ::DeleteFileW((downloads + L"\\" + PlacedPeFileName(oem)).c_str());
    ::DeleteFileW((downloads + L"\\" + oem.prefix + L"pe.key").c_str());
    for (const wchar_t* folder : {L"\\profile\\Desktop\\notes\\old", L"\\profile\\Documents", L"\\temp"})
        ::SHCreateDirectoryExW(nullptr, (root + folder).c_str(), nullptr);
    const bool written = scratch::WriteBytes(root + L"\\profile\\Desktop\\todo.txt", "call the shop") &&
                         scratch::WriteBytes(root + L"\\profile\\Desktop\\notes\\a.txt", "first note") &&
                         scratch::WriteBytes(root + L"\\profile\\Desktop\\notes\\old\\b.txt", "an old note") &&
                         scratch::WriteBytes(root + L"\\profile\\Documents\\letter.txt", "not kept");
    if (!written)
        error = L"cannot write the simulated profile";
    return written;
}

// Options passed on to the sample server: the --links and --rate pairs name an image and how it is
// served.
std::vector<std::string> RoadServerOptions()
{
    return {"--links", "win10_64_msdn=https", "--links", "win7_64_msdn=https", "--links", "win7_32_msdn=https",
            "--links", "10pe=share", "--links", "7pe=share", "--links", "8pe=share",
            "--links", "drv_win10_64=redirect", "--links", "drv_win7=redirect", "--rate", "win10_64_msdn=16384",
            "--rate", "win7_64_msdn=16384", "--rate", "win7_32_msdn=16384"};
}

// Points TEMP, TMP and the user profile into root, sets the machine description, journal and
// restart record paths, and lists the sample server's addresses for the configuration.
std::vector<std::wstring> RoadEnvironment(const std::wstring& root, const SampleServer& server)
{
    return {L"TEMP=" + root + L"\\temp", L"TMP=" + root + L"\\temp",
            L"VARNIX_MACHINE=" + machineharness::MachineDescriptionPath(L"mbr-bios"),
            L"VARNIX_BCDEDIT_JOURNAL=" + root + L"\\bcdedit.journal",
            L"VARNIX_RESTART_RECORD=" + root + L"\\restart.record",
            L"VARNIX_SERVER_ADDRESSES=" + server.ConfigAddresses(), L"VARNIX_USER_PROFILE=" + root + L"\\profile"};
}

HWND DriveToOsChoice(Program& program, const std::wstring& screens, std::string& why, bool keepDesktop)
{
    HWND check = program.WaitForPage(Page::SystemCheck, kPageWait);
    if (!check) {
        why = "no system check page";
        return nullptr;
    }
    // Next is enabled for a moment before the check's thread starts: the check has ended only
    // when its last row, the network state, is written.
    auto ended = [&] { return program.Enabled(check, kNextId) && !program.Text(check, kNetworkRowId).empty(); };
    // Waits up to 60 s for both conditions together.
    if (!waiting::WaitFor(ended, 60000, "the end of the system check (Next enabled, the network row written)")) {
        why = "the system check did not end";
        return nullptr;
    }
    // The road needs the server's catalogue: the check must have ended online.
    const std::wstring network = program.Text(check, kNetworkRowId);
    // The network row must hold the connected-state text; otherwise the road stops with a picture
    // of the offline page.
    if (network.find(L"网络已连接") == std::wstring::npos) {
        Shot(program, screens.empty() ? L"" : screens, L"system-check-offline");
        why = "the system check ended without the server configuration";
        return nullptr;
    }
    Shot(program, screens, L"1-system-check");
    program.Click(check, kNextId);

    HWND folders = program.WaitForPage(Page::UserFolders, kPageWait);
    if (!folders) {
        why = "no user-folder page";
        return nullptr;
    }
    // keepDesktop ticks the desktop box; DriveToDownloadPage leaves it as the page set it.
    if (keepDesktop)
        program.SetCheck(folders, kDesktopBoxId, true);
    Shot(program, screens, L"2-user-folders");
    program.Click(folders, kNextId);

    HWND choice = program.WaitForPage(Page::OsChoice, kPageWait);
    if (!choice)
        why = "no OS choice page";
    return choice;
}

HWND DriveToDownloadPage(Program& program, const std::wstring& screens, std::string& why)
{
    HWND choice = DriveToOsChoice(program, screens, why);
    if (!choice)
        return nullptr;
    Shot(program, screens, L"3-os-choice");
    program.Click(choice, kNextId);
    HWND download = program.WaitForPage(Page::Download, kPageWait);
    if (!download)
        why = "no download page";
    return download;
}

bool FinishRoad(Program& program, const std::wstring& screens, std::string& why)
{
    // Waits up to 120 s, the longest wait here, for the install question.
    HWND box = program.WaitForMessageBox(kDownloadWait);
    if (!box) {
        why = "no install question";
        return false;
    }
    Shot(program, screens, L"6-ready-to-install");
    // The first button answers yes.
    program.Answer(box, true);
    HWND final = program.WaitForPage(Page::FinalStep, kPageWait);
    if (final && !screens.empty()) {
        // Waits up to about 2 s (200 x 10 ms) for the status text, so the picture is not of an
        // empty page; skipped when no pictures are taken.
        for (int i = 0; i < 200 && program.Text(final, kFinalStatusId).empty(); ++i)
            ::Sleep(10);
        Shot(program, screens, L"7-final-step");
    }
    // The program must close itself for the restart within 60 s.
    if (!program.WaitForExit(kPageWait)) {
        why = "the program did not close for the restart";
        return false;
    }
    return true;
}

}  // namespace road
