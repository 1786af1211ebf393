#pragma once
// The one-key road of VarnixSim.exe driven as a user would: the sample server on the host, the
// program's windows found by process id and control id, its buttons pressed, its message boxes
// answered, and screenshots of the pages. Used by the road's tests and by RoadDriver.exe, which
// scripts/run starts when there is no display for a person.
#include <windows.h>
#include <string>
#include <vector>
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

    int HttpPort() const { return m_httpPort; }
    int HttpsPort() const { return m_httpsPort; }
    // The addresses for VARNIX_SERVER_ADDRESSES.
    std::wstring ConfigAddresses() const;
    // The request log, one line per request (ranges on their own indented lines).
    std::string RequestLog() const;
    // A value of the plain configuration, such as the MD5 of a section.
    std::wstring ConfigValue(const wchar_t* section, const wchar_t* key) const;

private:
    bool Launch();
    std::wstring m_state;
    std::vector<std::string> m_options;
    int m_httpPort = 0, m_httpsPort = 0;
    std::string m_config;
};

// The wizard's pages, found by a control only they have.
enum class Page { SystemCheck, UserFolders, OsChoice, Download, FinalStep };

class Program {
public:
    // Starts VarnixSim.exe with the given environment entries ("NAME=value").
    explicit Program(const std::vector<std::wstring>& env);
    bool Started() const { return m_program.Started(); }
    HWND MainWindow(DWORD timeoutMs = 60000);

    // The page when it is the one shown, else null; WaitForPage waits up to timeoutMs.
    HWND ShownPage(Page page) const;
    HWND WaitForPage(Page page, DWORD timeoutMs) const;
    HWND Control(HWND page, int id) const { return ::GetDlgItem(page, id); }
    std::wstring Text(HWND page, int id) const;
    bool Enabled(HWND page, int id) const { return ::IsWindowEnabled(Control(page, id)) != FALSE; }
    bool Visible(HWND page, int id) const { return ::IsWindowVisible(Control(page, id)) != FALSE; }
    // A button press as the button reports it to its page.
    void Click(HWND page, int id) const;
    void SetCheck(HWND page, int id, bool checked) const;
    // Waits until the label's text contains part (or timeoutMs passes); true when it does.
    bool WaitForText(HWND page, int id, const std::wstring& part, DWORD timeoutMs) const;

    // The program's own message box, when one is shown; WaitForMessageBox waits for one.
    HWND MessageBox() const;
    HWND WaitForMessageBox(DWORD timeoutMs) const;
    // First button (yes, or the only one) or second (no).
    void Answer(HWND box, bool first) const;
    // Closing through the window's close button, as a user would.
    void PressClose();

    // A PNG of the main window and whatever stands over it (a message box), from the screen.
    bool Screenshot(const std::wstring& path);

    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr) const { return m_program.WaitForExit(timeoutMs, exitCode); }

private:
    testsupport::RunningProgram m_program;
    HWND m_main = nullptr;
};

// The file's MD5 as upper-case hex (empty when it cannot be read).
std::wstring FileMd5(const std::wstring& path);

}  // namespace road
