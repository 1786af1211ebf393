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

private:
    std::string Get(const std::string& path) const;
    std::vector<std::pair<std::string, int>> m_ports;
};

}  // namespace enginetest
