#pragma once
// Settings that apply to every connection opened after they change. Set from any thread,
// also before the engine starts.
#include <mutex>
#include <string>

struct ConnectionSettings {
    std::string caPem;        // trusted in addition to Windows' store
    std::string userAgent;    // empty: none sent
    std::string proxy;        // empty: none
    bool plainRedirectAllowed = false;   // per task, from its task block: https may end on http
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

private:
    mutable std::mutex m_mutex;
    ConnectionSettings m_settings;
};
