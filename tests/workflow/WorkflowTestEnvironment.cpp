/*
 * Prepares, once per test program, what the workflow tests share: GDI+, the common controls, the
 * resource pack and OEM values, a work folder under the temp folder, the simulated storage, and
 * permission to override server addresses. It also builds the address lists that the tests pass to
 * the program through VARNIX_SERVER_ADDRESSES.
 */
#include "tests/workflow/WorkflowTestEnvironment.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "app/config/ServerAddressOverride.h"
#include "classlib/GdiPlus.h"
#include "disk/SimulatedStorage.h"

namespace workflowtest {
namespace {
// Turns the Unix path in the variable into a Z: path by adding the prefix and flipping the
// slashes, so "/tmp/s" becomes "Z:\\tmp\\s"; an unset variable gives "".
std::wstring WindowsPathOfEnvironment(const wchar_t* name)
{
    wchar_t unixPath[1024] = {};
    if (!::GetEnvironmentVariableW(name, unixPath, 1024))
        return L"";
    std::wstring path = L"Z:";
    for (const wchar_t* p = unixPath; *p; ++p)
        path += (*p == L'/') ? L'\\' : *p;
    return path;
}

// The key includes "=", so "http=" does not match an "https=" line; a missing file or key gives
// port 0.
int Port(const std::wstring& variant, const char* scheme)
{
    const std::wstring path = WindowsPathOfEnvironment(L"VARNIX_WORKFLOW_SERVERS") + L"\\" + variant + L"\\ports.txt";
    std::ifstream ports(std::string(CStringA(path.c_str())));
    std::string line;
    const std::string key = std::string(scheme) + "=";
    while (std::getline(ports, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoi(line.substr(key.size()));
    }
    return 0;
}

class WorkflowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        INITCOMMONCONTROLSEX controls = {8, 0xFF};
        ::InitCommonControlsEx(&controls);
        LoadResourcePackAtStartup(theApp);
        ReadOemValues(theApp);
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        theApp.m_strWorkDir = CString(temp) + L"varnix-workflow-work";
        ::CreateDirectoryW(theApp.m_strWorkDir, nullptr);
        InstallStorage(&SimulatedStorage());
        AllowServerAddressOverride();
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// Registered during static initialisation, so the environment is in place before any test runs;
// gtest owns the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WorkflowEnvironment);
}  // namespace

std::wstring ServerAddresses(const std::wstring& variant)
{
    // Two addresses joined by a semicolon: the https one for server.ini first, then the http one
    // for server-enc.ini.
    return L"https://127.0.0.1:" + std::to_wstring(Port(variant, "https")) + L"/varnix/server.ini;http://127.0.0.1:" +
           std::to_wstring(Port(variant, "http")) + L"/varnix/server-enc.ini";
}

std::wstring MainServerUrl(const std::wstring& path)
{
    return L"http://127.0.0.1:" + std::to_wstring(Port(L"main", "http")) + path;
}

std::wstring DeadServerAddresses()
{
    return L"http://127.0.0.1:9/varnix/server.ini";
}

void UseServerAddresses(const std::wstring& addresses)
{
    ::SetEnvironmentVariableW(L"VARNIX_SERVER_ADDRESSES", addresses.c_str());
}
}  // namespace workflowtest
