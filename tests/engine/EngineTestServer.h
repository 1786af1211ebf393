#pragma once
// The loopback file server of tests/support/engine_test_server.py, started and stopped from a
// test program under Wine (Wine starts Unix programs too), plus small helpers around it.
#include <windows.h>
#include <string>
#include <vector>

namespace enginetest {

// Path conversion between Wine's Windows side and the host.
std::string UnixPathOf(const std::wstring& windowsPath);
std::wstring WindowsPathOf(const std::string& unixPath);

class EngineTestServer {
public:
    EngineTestServer() = default;
    ~EngineTestServer() { Stop(); }
    EngineTestServer(const EngineTestServer&) = delete;
    EngineTestServer& operator=(const EngineTestServer&) = delete;

    // Serves the files of root (a Windows folder); portFolder receives the port file.
    bool Start(const std::wstring& root, const std::wstring& portFolder);
    void Stop();

    // The folder of the test CA (ca.pem ...); empty when the build machine has none.
    static std::string CaFolder();
    static std::string ReadCaPem();

    // "http://127.0.0.1:PORT" + path; kind is "http", "https", "untrusted" or "wronghost".
    std::wstring Url(const std::wstring& path, const char* kind = "http") const;
    bool Has(const char* kind) const { return Port(kind) != 0; }
    int Port(const char* kind) const;

    std::vector<std::string> RequestLog() const;
    void ClearLog() const;
    std::string Md5Of(const std::string& name) const;
    // The body of a GET of path on the plain port; status receives the answer's status.
    std::string Get(const std::string& path, long* status = nullptr) const;

private:
    std::vector<std::pair<std::string, int>> m_ports;
};

// A folder on a small file system of its own (mounted by the server), for running out of room.
class QuotaFolder {
public:
    QuotaFolder(const EngineTestServer& server, long long bytes);
    ~QuotaFolder();
    QuotaFolder(const QuotaFolder&) = delete;
    QuotaFolder& operator=(const QuotaFolder&) = delete;

    bool Ready() const { return !m_path.empty(); }
    const std::wstring& Path() const { return m_path; }     // Windows path, no trailing backslash
    const std::string& Refusal() const { return m_refusal; } // why there is none

private:
    const EngineTestServer& m_server;
    std::string m_hostPath;
    std::wstring m_path;
    std::string m_refusal;
};

}  // namespace enginetest
