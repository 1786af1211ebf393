/*
 * Runs one loopback test server and one loaded download engine for the whole test program. A gtest
 * global environment calls SetUp before any test and TearDown after all of them, both on the
 * single instance that Get returns. The free helpers build served files and task parameters, poll
 * a task through the engine's query entry point, and inspect the files a download leaves behind.
 * Every helper that touches the engine or the served folder needs SetUp to have succeeded.
 */
#include "tests/engine/EngineHarness.h"
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <fstream>
#include <random>
#include "app/StartupSeams.h"

namespace enginetest {

namespace {
class EngineEnvironment : public ::testing::Environment {
public:
    // A false return from SetUp is reported as a failed assertion of the environment, with the
    // message naming the engine or the server.
    void SetUp() override { ASSERT_TRUE(Harness::Get().SetUp()) << "engine or test server did not start"; }
    void TearDown() override { Harness::Get().TearDown(); }
};

// Registration happens during static initialization, and gtest takes ownership of the environment.
// The pointer is kept only so that the call is made.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}  // namespace

Harness& Harness::Get()
{
    // A function-local static, so every caller shares the same engine, server and folders.
    static Harness harness;
    return harness;
}

bool Harness::SetUp()
{
    // The served folder must exist before the server starts, because its path becomes the server's
    // root. The port folder receives the file in which the server reports its ports.
    m_served = std::make_unique<testsupport::ScratchFolder>();
    m_portFolder = std::make_unique<testsupport::ScratchFolder>();
    if (!m_server.Start(m_served->Path(), m_portFolder->Path()))
        return false;
    m_engine = new DownWrapper(testsupport::BuiltProgramPath(L"xldl.dll").c_str());
    if (!m_engine->IsLoaded() || !m_engine->XL_Init || !m_engine->XL_Init())
        return false;
    // Ours alone, and only the tests need it: bound here rather than by the program's binding.
    m_setStallLimit = reinterpret_cast<XL_SetConnectionStallLimit_t>(
        reinterpret_cast<void (*)()>(::GetProcAddress(m_engine->m_hModule, "XL_SetConnectionStallLimit")));
    if (!m_setStallLimit)
        return false;
    // ReadCaPem yields an empty string when the CA file cannot be read. In that case the engine is
    // given no extra CA.
    const std::string pem = EngineTestServer::ReadCaPem();
    if (!pem.empty() && m_engine->XL_SetTrustedCaPem)
        m_engine->XL_SetTrustedCaPem(pem.data(), static_cast<UINT32>(pem.size()));
    return true;
}

void Harness::SetStallLimit(UINT32 milliseconds)
{
    // Calls through the pointer bound in SetUp, so it relies on SetUp having got that far.
    m_setStallLimit(milliseconds);
}

void Harness::TearDown()
{
    // The engine goes first, then the server, and only then the folders the server served from and
    // wrote its ports to.
    ReleaseDownloadEngine(m_engine);
    m_engine = nullptr;
    m_server.Stop();
    m_served.reset();
    m_portFolder.reset();
}

std::string MakeServedFile(const std::wstring& name, size_t size, unsigned seed)
{
    // mt19937 is fully specified, so the same seed always gives the same bytes. Each 32-bit draw
    // fills four bytes, low byte first. For size 6, the first draw fills bytes 0 to 3 and the
    // second fills bytes 4 and 5 with its two low bytes.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 4) {
        const unsigned value = random();
        for (size_t k = 0; k < 4 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(value >> (8 * k));
    }
    std::ofstream out((Harness::Get().ServedFolder() + L"\\" + name).c_str(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

EngineTaskParam MakeParam(const std::wstring& url, const std::wstring& folder, const std::wstring& name)
{
    // Zeroing first leaves every field not set here at zero. Each string is copied up to 2083 or
    // 259 characters.
    EngineTaskParam param = {};
    param.nCallerWordA = 5;
    param.nCallerWordB = 1;
    wcsncpy(param.szTaskUrl, url.c_str(), 2083);
    wcsncpy(param.szFilename, name.c_str(), 259);
    wcsncpy(param.szSavePath, folder.c_str(), 259);
    return param;
}

EngineTaskInfo Query(EngineTaskHandle task)
{
    EngineTaskInfo info = {};
    // Preset because the query's result is ignored here, so a failed query reports the paused
    // state.
    info.stat = EngineStatePaused;
    Harness::Get().Engine().XL_QueryTaskInfoEx(task, &info);
    return info;
}

bool WaitUntil(EngineTaskHandle task, const std::function<bool(const EngineTaskInfo&)>& condition, DWORD timeoutMs,
               EngineTaskInfo* last)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        EngineTaskInfo info = {};
        const bool queried = Harness::Get().Engine().XL_QueryTaskInfoEx(task, &info);
        // last keeps the newest successful answer, so after a time-out it shows what the task last
        // reported. Failed queries leave it untouched.
        if (last && queried)
            *last = info;
        if (queried && condition(info))
            return true;
        // Unsigned subtraction keeps the elapsed time right across GetTickCount's wrap. The
        // condition is checked before the clock, so a task already in the wanted state returns
        // true even with a timeout of 0.
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(50);
    }
}

bool WaitForState(EngineTaskHandle task, INT32 state, DWORD timeoutMs, EngineTaskInfo* last)
{
    return WaitUntil(task, [state](const EngineTaskInfo& info) { return info.stat == state; }, timeoutMs, last);
}

long long FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // -1 marks a path whose attributes cannot be read. Otherwise the two halves join, so high 1
    // and low 5 give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FileMd5Hex(const std::wstring& path)
{
    const std::string bytes = scratch::ReadBytes(path);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    // If any CryptoAPI step fails, hex stays empty. Handles acquired before the failure are still
    // released below.
    if (::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
        ::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)) {
        BYTE digest[16];
        DWORD length = sizeof(digest);
        if (::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
            static const char kHex[] = "0123456789abcdef";
            // Each byte gives two digits, high nibble first: 0xA7 gives "a7".
            for (BYTE b : digest) {
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
            }
        }
    }
    if (hash)
        ::CryptDestroyHash(hash);
    if (provider)
        ::CryptReleaseContext(provider, 0);
    return hex;
}

std::wstring Widen(const std::string& text)
{
    // Each char is converted to wchar_t one at a time, with no code-page conversion, so only ASCII
    // text keeps its characters.
    return std::wstring(text.begin(), text.end());
}

}  // namespace enginetest
