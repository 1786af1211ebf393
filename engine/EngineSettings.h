#pragma once
// Settings that apply to every connection opened after they change. Set from any thread,
// also before the engine starts.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A connection that receives nothing for this long is dropped and its range fetched again. It
// stays below the download page's 20 s of zero speed, so that one hung connection is healed
// before the page gives up the whole link.
const int64_t kDefaultStallLimitMs = 10000;

struct ConnectionSettings {
    std::string caPem;        // trusted in addition to Windows' store
    std::string userAgent;    // empty: none sent
    std::string proxy;        // empty: none
    bool plainRedirectAllowed = false;   // per task, from its task block: https may end on http
    bool largeTlsReads = false;          // per connection: a larger TLS read buffer
};

class EngineSettings {
public:
    ConnectionSettings Snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_settings;
    }
    void SetCaPem(std::string pem)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.caPem = std::move(pem);
    }
    void SetUserAgent(std::string agent)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.userAgent = std::move(agent);
    }
    void SetProxy(std::string proxy)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.proxy = std::move(proxy);
    }
    // Read by every task at every round, so it has no lock; 0 or less restores the default.
    int64_t StallLimitMs() const { return m_stallLimitMs; }
    void SetStallLimitMs(int64_t milliseconds)
    {
        m_stallLimitMs = milliseconds > 0 ? milliseconds : kDefaultStallLimitMs;
    }

private:
    mutable std::mutex m_mutex;
    ConnectionSettings m_settings;
    std::atomic<int64_t> m_stallLimitMs{kDefaultStallLimitMs};
};
