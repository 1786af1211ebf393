#pragma once
// What the engine's download tests share: the engine loaded through the program's own binding,
// the loopback server, served files, and waiting on a task's state.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include "engine/EngineApi.h"
#include "tests/engine/EngineTestServer.h"
#include "tests/support/ProgramDriver.h"
#include "workflow/DownWrapper.h"

namespace enginetest {

class Harness {
public:
    static Harness& Get();
    DownWrapper& Engine() { return *m_engine; }
    EngineTestServer& Server() { return m_server; }
    const std::wstring& ServedFolder() const { return m_served->Path(); }

    bool SetUp();
    void TearDown();
    // The engine's per-connection stall limit; 0 restores its default.
    void SetStallLimit(UINT32 milliseconds);

private:
    DownWrapper* m_engine = nullptr;
    XL_SetConnectionStallLimit_t m_setStallLimit = nullptr;
    EngineTestServer m_server;
    std::unique_ptr<testsupport::ScratchFolder> m_served;
    std::unique_ptr<testsupport::ScratchFolder> m_portFolder;
};

// Writes size bytes of a seeded pseudo-random stream as a served file; returns them.
std::string MakeServedFile(const std::wstring& name, size_t size, unsigned seed);

EngineTaskParam MakeParam(const std::wstring& url, const std::wstring& folder, const std::wstring& name);
EngineTaskInfo Query(EngineTaskHandle task);
// Polls every 50 ms until the condition holds for a successful query; false on time-out.
bool WaitUntil(EngineTaskHandle task, const std::function<bool(const EngineTaskInfo&)>& condition, DWORD timeoutMs,
               EngineTaskInfo* last = nullptr);
bool WaitForState(EngineTaskHandle task, INT32 state, DWORD timeoutMs, EngineTaskInfo* last = nullptr);

long long FileSizeOf(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Lower-case hex, computed with Windows' CryptoAPI.
std::string FileMd5Hex(const std::wstring& path);
std::wstring Widen(const std::string& text);

}  // namespace enginetest
