#pragma once
// The one-key road of VarnixSim.exe driven as a user would: the sample server on the host, the
// program's windows found by process id and control id, its buttons pressed, its message boxes
// answered, and screenshots of the pages. Used by the road's tests and by RoadDriver.exe, which
// scripts/run starts when there is no display for a person.
#include <windows.h>
#include <ostream>
#include <string>
#include <vector>
#include "tests/support/MessageBoxJournalFile.h"
#include "tests/support/ProgramDriver.h"

namespace road {

// The sample server (scripts/sample_server.py) started on the host through Wine.
class SampleServer {
public:
    SampleServer() = default;
    ~SampleServer() { Stop(); }
    SampleServer(const SampleServer&) = delete;
    SampleServer& operator=(const SampleServer&) = delete;

    // state: a Windows folder for its ports and request log; options: more arguments of
    // "sample_server.py start" (--links, --rate, --set). Ports 0 let the system choose; a
    // restart keeps the ports of the first start.
    bool Start(const std::wstring& state, const std::vector<std::string>& options);
    bool Restart()
    {
        Stop();
        return Launch();
    }
    void Stop();
    // A server that another process started on that state folder, for its configuration only:
    // Stop leaves it running. False when it is not running there.
    bool Attach(const std::wstring& state);

    int HttpPort() const { return m_httpPort; }
    int HttpsPort() const { return m_httpsPort; }
    // The addresses for VARNIX_SERVER_ADDRESSES.
    std::wstring ConfigAddresses() const;
    // The request log, one line per request (ranges on their own indented lines).
    std::string RequestLog() const;
    // A value of the plain configuration, such as the MD5 of a section.
    std::wstring ConfigValue(const wchar_t* section, const wchar_t* key) const;
    // The same value read as the UTF-8 text it is, for a value that is not ASCII (a title).
    std::wstring ConfigText(const wchar_t* section, const wchar_t* key) const;
    // The section of the configuration whose "md5" is this digest; empty when none is.
    std::wstring SectionWithMd5(const std::wstring& md5) const;

private:
    bool Launch();
    std::wstring m_state;
    std::vector<std::string> m_options;
    int m_httpPort = 0, m_httpsPort = 0;
    std::string m_config;
    bool m_attached = false;
};

// The wizard's pages, found by a control only they have.
enum class Page { SystemCheck, UserFolders, OsChoice, Download, FinalStep };

class Program {
public:
    // Starts VarnixSim.exe (of the build that this program belongs to, or the given one) with the
    // given environment entries ("NAME=value").
    explicit Program(const std::vector<std::wstring>& env, const std::wstring& programPath = L"");
    bool Started() const { return m_program.Started(); }
    // The waits below say at the test's next failure what they waited for and what the screen
    // showed when they time out, with the caller's place (tests/support/Waiting.h).
    HWND MainWindow(DWORD timeoutMs = 60000, const char* file = __builtin_FILE(), int line = __builtin_LINE());

    // The page when it is the one shown, else null; WaitForPage waits up to timeoutMs.
    HWND ShownPage(Page page) const;
    HWND WaitForPage(Page page, DWORD timeoutMs, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const;
    HWND Control(HWND page, int id) const { return ::GetDlgItem(page, id); }
    std::wstring Text(HWND page, int id) const;
    bool Enabled(HWND page, int id) const { return ::IsWindowEnabled(Control(page, id)) != FALSE; }
    bool Visible(HWND page, int id) const { return ::IsWindowVisible(Control(page, id)) != FALSE; }
    // A button press as the button reports it to its page.
    void Click(HWND page, int id) const;
    // A mouse click in the middle of the control, as a person's: a radio checks itself first.
    void Press(HWND page, int id) const;
    void SetCheck(HWND page, int id, bool checked) const;
    // Waits until the label's text contains part (or timeoutMs passes); true when it does.
    bool WaitForText(HWND page, int id, const std::wstring& part, DWORD timeoutMs, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) const;

    // The program's own message box, when one is shown; WaitForMessageBox waits for one.
    HWND MessageBox() const;
    HWND WaitForMessageBox(DWORD timeoutMs, const char* file = __builtin_FILE(), int line = __builtin_LINE()) const;
    // Every message box of the program that is shown, the topmost first.
    std::vector<HWND> MessageBoxes() const;
    // First button (yes, or the only one) or second (no).
    void Answer(HWND box, bool first) const;
    // Closing through the window's close button, as a user would.
    void PressClose();

    // A PNG of the main window and whatever stands over it (a message box), from the screen.
    // settleMs: time for the last texts to paint first.
    bool Screenshot(const std::wstring& path, DWORD settleMs = 300);
    // The colour the screen shows at a point of a window's client area (the main window brought
    // to the top first, so that no other test's window covers it).
    COLORREF Pixel(HWND window, int x, int y);

    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) const
    {
        return m_program.WaitForExit(timeoutMs, exitCode, file, line);
    }

private:
    testsupport::RunningProgram m_program;
    HWND m_main = nullptr;
};

// The file's MD5 as upper-case hex (empty when it cannot be read).
std::wstring FileMd5(const std::wstring& path);


// A small file system (tmpfs, which needs root) mounted on a folder of the host for the life of
// the object, so that the disk fills up.
class SmallDisk {
public:
    SmallDisk(const std::wstring& folder, long long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::wstring m_folder;
    bool m_mounted = false;
};

// ---- the road's steps, shared by the tests and RoadDriver.exe ---------------------------------

// The mbr-bios sample machine under root, without the PE environment an earlier run would have
// left (the road downloads it), with a small tree on the simulated desktop.
bool PrepareRoadMachine(const std::wstring& root, std::wstring& error);
// Every file over a link of its own kind: the image over HTTPS only, the PE environment through
// its share page only, the driver pack through a redirect only, the tools direct; the images sent
// slowly enough to be seen downloading.
std::vector<std::string> RoadServerOptions();
// The environment of VarnixSim.exe on that machine against that server.
std::vector<std::wstring> RoadEnvironment(const std::wstring& root, const SampleServer& server);

// System check online, the desktop kept (or left as the page has it): the OS choice page, or null with the reason in
// why. With a screens folder, a picture of each page on the way.
HWND DriveToOsChoice(Program& program, const std::wstring& screens, std::string& why, bool keepDesktop = true);
// On from there with the recommended image: the download page, or null with the reason in why.
HWND DriveToDownloadPage(Program& program, const std::wstring& screens, std::string& why);
// The install question answered yes, the final step, the program closed for the restart.
bool FinishRoad(Program& program, const std::wstring& screens, std::string& why);

}  // namespace road
