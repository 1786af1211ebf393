/*
 * Starts the Python file server as a host process through Wine and learns its ports from the file
 * it writes. The server is given host paths converted with Wine's own kernel32 exports. Later
 * calls talk to it by plain HTTP GET through libcurl on the http port. Control paths beginning
 * with /_ read and clear the request log, hash a served file, make and release quota folders, and
 * shut the server down. Stop also runs from the destructor, and because it clears the ports a
 * second Stop does nothing. QuotaFolder holds the server by reference, so it must not outlive it.
 */
#include "tests/engine/EngineTestServer.h"
#include <curl/curl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace enginetest {

namespace {
// Signatures of the Wine conversion exports, looked up at run time. Where kernel32 lacks them, the
// converters return an empty string.
typedef char*(CDECL* UnixFileNameFn)(LPCWSTR);
typedef WCHAR*(CDECL* DosFileNameFn)(LPCSTR);

// libcurl write callback. Returning the full size tells libcurl that every byte was taken.
size_t AppendToString(char* data, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// A file that cannot be opened gives an empty string.
std::string ReadTextFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

std::string UnixPathOf(const std::wstring& windowsPath)
{
    auto convert = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return std::string();
    char* unixPath = convert(windowsPath.c_str());
    if (!unixPath)
        return std::string();
    // The converted path is allocated on the process heap, so it is copied before it is freed.
    std::string result = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

std::wstring WindowsPathOf(const std::string& unixPath)
{
    auto convert = reinterpret_cast<DosFileNameFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!convert)
        return std::wstring();
    WCHAR* dosPath = convert(unixPath.c_str());
    if (!dosPath)
        return std::wstring();
    std::wstring result = dosPath;
    ::HeapFree(::GetProcessHeap(), 0, dosPath);
    return result;
}

std::string EngineTestServer::CaFolder()
{
    char overridden[MAX_PATH] = {};
    // The environment variable takes precedence over the built-in folder. When the variable is
    // unset or empty, the call returns 0 and the built-in folder is used.
    if (::GetEnvironmentVariableA("VARNIX_TESTCA", overridden, MAX_PATH))
        return overridden;
    return ENGINE_TEST_CA_DIR;
}

std::string EngineTestServer::ReadCaPem()
{
    return ReadTextFile(WindowsPathOf(CaFolder() + "/ca.pem"));
}

bool EngineTestServer::Start(const std::wstring& root, const std::wstring& portFolder)
{
    const std::wstring portFile = portFolder + L"\\ports.txt";
    const std::wstring python = WindowsPathOf(ENGINE_TEST_PYTHON);
    // Python runs on the host, so its arguments are host paths.
    std::wstring commandLine = L"\"" + python + L"\"";
    // Each argument is quoted and widened one char at a time, so a path with spaces stays a single
    // argument.
    auto add = [&](const std::string& text) {
        commandLine += L" \"" + std::wstring(text.begin(), text.end()) + L"\"";
    };
    add(ENGINE_TEST_SERVER_SCRIPT);
    add("--root");
    add(UnixPathOf(root));
    add("--port-file");
    add(UnixPathOf(portFile));
    add("--ca-dir");
    add(CaFolder());
    add("--idle-exit");
    add("120");

    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it is given the string's own buffer.
    if (!::CreateProcessW(python.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    // A Unix program gives Wine no process to wait for; the port file says when it listens.
    if (process.hProcess)
        ::CloseHandle(process.hProcess);
    if (process.hThread)
        ::CloseHandle(process.hThread);

    // Polls up to 200 times at 50 ms, about 10 s in all. The whole file is re-read each time, and
    // the loop ends as soon as any kind=port line has been parsed.
    for (int wait = 0; wait < 200 && m_ports.empty(); ++wait) {
        ::Sleep(50);
        std::istringstream lines(ReadTextFile(portFile));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                m_ports.emplace_back(line.substr(0, equals), std::atoi(line.c_str() + equals + 1));
        }
    }
    // Success needs the plain http port, which every later Get uses.
    return Port("http") != 0;
}

void EngineTestServer::Stop()
{
    // Only a server that reported its http port is asked to shut down.
    if (Port("http"))
        Get("/_shutdown");
    m_ports.clear();
}

int EngineTestServer::Port(const char* kind) const
{
    for (const auto& port : m_ports)
        if (port.first == kind)
            return port.second;
    return 0;
}

std::wstring EngineTestServer::Url(const std::wstring& path, const char* kind) const
{
    // Any kind other than http gets the https scheme. A kind the server did not report gets port
    // 0.
    const bool plain = std::string(kind) == "http";
    return std::wstring(plain ? L"http" : L"https") + L"://127.0.0.1:" + std::to_wstring(Port(kind)) + path;
}

std::string EngineTestServer::Get(const std::string& path, long* status) const
{
    std::string body;
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(Port("http")) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // status stays 0 unless the transfer completes, so 0 means no answer came rather than an HTTP
    // status.
    if (status)
        *status = 0;
    if (curl_easy_perform(curl) == CURLE_OK && status)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(curl);
    return body;
}

std::vector<std::string> EngineTestServer::RequestLog() const
{
    std::vector<std::string> lines;
    std::istringstream text(Get("/_log"));
    std::string line;
    while (std::getline(text, line))
        if (line.find("/_") == std::string::npos)
            lines.push_back(line);
    return lines;
}

void EngineTestServer::ClearLog() const
{
    Get("/_clear_log");
}

std::string EngineTestServer::Md5Of(const std::string& name) const
{
    return Get("/_md5/" + name);
}

QuotaFolder::QuotaFolder(const EngineTestServer& server, long long bytes) : m_server(server)
{
    long status = 0;
    const std::string answer = server.Get("/_quota?bytes=" + std::to_string(bytes), &status);
    // On refusal m_hostPath stays empty, so the destructor asks the server to release nothing.
    if (status != 200) {
        m_refusal = answer.empty() ? "the test server made no quota folder" : answer;
        return;
    }
    m_hostPath = answer;
    m_path = WindowsPathOf(answer);
    // A host path that Wine cannot map leaves Ready false and records why. m_hostPath is already
    // set, so the destructor still releases the folder.
    if (m_path.empty())
        m_refusal = "no Windows path for " + answer;
}

QuotaFolder::~QuotaFolder()
{
    if (!m_hostPath.empty())
        m_server.Get("/_quota_release?path=" + m_hostPath);
}

}  // namespace enginetest
