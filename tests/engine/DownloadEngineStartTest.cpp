// The program's binding to the engine: loading, binding by name, and the first start.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <thread>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "tests/support/ProgramDriver.h"
#include "workflow/DownWrapper.h"

namespace {

// Builds the path of a fixture engine that sits beside the test program. The name is joined to
// TestProgramDir's result without a separator, so that result must already end with one.
std::wstring Fixture(const wchar_t* name)
{
    return testsupport::TestProgramDir() + name;
}

// Each test puts an engine into a fresh work folder as "xldl.dll" and leaves no binding behind.
class EngineStart : public ::testing::Test {
protected:
    // A fresh folder for each test becomes the app's work folder, and Install puts the engine into
    // it as xldl.dll.
    testsupport::ScratchFolder workFolder;
    CString savedWorkDir;

    void SetUp() override
    {
        // Saved here so TearDown can put the app's work folder back after the test has pointed it
        // at the scratch folder.
        savedWorkDir = theApp.m_strWorkDir;
        theApp.m_strWorkDir = workFolder.Path().c_str();
    }
    void TearDown() override
    {
        // Releasing the binding and clearing the pointer lets the next test's InitDownloadEngine
        // build a new binding instead of finding this one.
        ReleaseDownloadEngine(theApp.m_pDownWrapper);
        theApp.m_pDownWrapper = nullptr;
        theApp.m_strWorkDir = savedWorkDir;
    }
    void Install(const std::wstring& engine)
    {
        // FALSE lets the copy overwrite an xldl.dll left by an earlier case. The assert only ends
        // this helper, so callers go on after a failed copy.
        ASSERT_TRUE(::CopyFileW(engine.c_str(), (workFolder.Path() + L"\\xldl.dll").c_str(), FALSE));
    }
    LONG InitCalls() const
    {
        typedef LONG(__stdcall * Counter)();
        // GetModuleHandleW only finds a library that is already loaded. The count is therefore
        // read without loading the engine, and -1 means it is not loaded or exports no
        // FixtureInitCalls.
        HMODULE module = ::GetModuleHandleW((workFolder.Path() + L"\\xldl.dll").c_str());
        // The cast goes through a plain function pointer to turn the FARPROC from GetProcAddress
        // into the counter's stdcall type.
        auto counter = module ? reinterpret_cast<Counter>(reinterpret_cast<void (*)()>(
                                    ::GetProcAddress(module, "FixtureInitCalls")))
                              : nullptr;
        return counter ? counter() : -1;
    }
};

TEST_F(EngineStart, OurEngineBindsEveryEntryPoint)
{
    Install(testsupport::BuiltProgramPath(L"xldl.dll"));
    ASSERT_EQ(1, theApp.InitDownloadEngine());
    const DownWrapper* engine = theApp.m_pDownWrapper;
    ASSERT_NE(nullptr, engine);
    // The index printed on a failure is the position in this array, so this order must match the
    // order in which the entry points are listed.
    const bool bound[] = {
        engine->XL_Init != nullptr, engine->XL_UnInit != nullptr, engine->XL_CreateTask != nullptr,
        engine->XL_DeleteTask != nullptr, engine->XL_StartTask != nullptr, engine->XL_StopTask != nullptr,
        engine->XL_ForceStopTask != nullptr, engine->XL_QueryTaskInfo != nullptr,
        engine->XL_QueryTaskInfoEx != nullptr, engine->XL_SetSpeedLimit != nullptr,
        engine->XL_SetUploadSpeedLimit != nullptr, engine->XL_DelTempFile != nullptr,
        engine->XL_SetProxy != nullptr, engine->XL_SetUserAgent != nullptr,
        engine->XL_GetFileSizeWithUrl != nullptr, engine->XL_ParseThunderPrivateUrl != nullptr,
        engine->XL_SetAdditionInfo != nullptr, engine->XL_SetFileIdAndSize != nullptr,
        engine->XL_SetTrustedCaPem != nullptr,
    };
    for (size_t i = 0; i < sizeof(bound) / sizeof(bound[0]); ++i)
        EXPECT_TRUE(bound[i]) << "entry point " << i << " in binding order";

    // A later call finds the binding and changes nothing.
    EXPECT_EQ(1, theApp.InitDownloadEngine());
    EXPECT_EQ(engine, theApp.m_pDownWrapper);
}

TEST_F(EngineStart, EngineThatCannotStartLeavesNoBinding)
{
    struct Case {
        const char* what;
        const wchar_t* fixture;   // copied in as xldl.dll
        const char* bytes;        // or these bytes written as xldl.dll; neither: no file
    } cases[] = {
        {"no library", nullptr, nullptr},
        {"not a library", nullptr, "MZ but nothing else"},
        {"no XL_Init", L"fixture_engine_no_init.dll", nullptr},
        {"XL_Init answers 0", L"fixture_engine_init_fails.dll", nullptr},
    };
    const std::wstring library = workFolder.Path() + L"\\xldl.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(library.c_str());
        if (c.fixture) {
            Install(Fixture(c.fixture));
        } else if (c.bytes) {
            const HANDLE file = ::CreateFileW(library.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            ::WriteFile(file, c.bytes, static_cast<DWORD>(strlen(c.bytes)), &written, nullptr);
            ::CloseHandle(file);
        }
        // Every case must answer 0 and leave no binding. The module check below shows the failed
        // load was released and not kept in the process.
        EXPECT_EQ(0, theApp.InitDownloadEngine());
        EXPECT_EQ(nullptr, theApp.m_pDownWrapper);
        // The library was let go, so a page can try again once the file is there.
        EXPECT_EQ(nullptr, ::GetModuleHandleW(library.c_str()));
    }
}

TEST_F(EngineStart, MissingEntryPointsStayNull)
{
    // Built directly, outside the app, to show that exports the fixture lacks stay null and do not
    // stop the library from counting as loaded.
    DownWrapper engine(Fixture(L"fixture_engine_slow_init.dll").c_str());
    ASSERT_TRUE(engine.IsLoaded());
    EXPECT_NE(nullptr, engine.XL_Init);
    EXPECT_NE(nullptr, engine.XL_UnInit);
    EXPECT_EQ(nullptr, engine.XL_CreateTask);
    EXPECT_EQ(nullptr, engine.XL_QueryTaskInfoEx);
    EXPECT_EQ(nullptr, engine.XL_SetFileIdAndSize);
    EXPECT_EQ(nullptr, engine.XL_SetTrustedCaPem);
}

TEST_F(EngineStart, TwoFirstCallsAtOnceBuildOneBinding)
{
    Install(Fixture(L"fixture_engine_slow_init.dll"));
    BOOL results[2] = {};
    // Both threads call InitDownloadEngine at about the same time. Both must succeed, and
    // InitCalls of 1 shows the engine's init ran once for the one shared binding.
    std::thread first([&] { results[0] = theApp.InitDownloadEngine(); });
    std::thread second([&] { results[1] = theApp.InitDownloadEngine(); });
    first.join();
    second.join();
    EXPECT_EQ(1, results[0]);
    EXPECT_EQ(1, results[1]);
    ASSERT_NE(nullptr, theApp.m_pDownWrapper);
    EXPECT_EQ(1, InitCalls());
}

}  // namespace
