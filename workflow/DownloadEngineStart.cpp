// Starting the download engine: the first page that needs it loads "xldl.dll" from the work
// folder; every later call finds the binding made.
#include <windows.h>
#include <shlwapi.h>
#include <cstdlib>
#include <mutex>
#include <string>
#include "app/MyLog.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"
#include "workflow/DownWrapper.h"

namespace {
// The pages start the engine from their own preparation threads; two first calls at once must
// build one binding, not two.
std::mutex g_engineStartLock;

// The engine checks certificates like the program's own requests do: Windows' store plus the
// CA file that a deployment may carry in its resource pack.
void HandTrustedCaToEngine(CVarnixApp& app, DownWrapper& wrapper)
{
    if (!wrapper.XL_SetTrustedCaPem)
        return;
    int size = 0;
    BYTE* pem = app.ReadPackEntry(L"res/cacert.pem", &size);
    if (!pem)
        return;
    wrapper.XL_SetTrustedCaPem(reinterpret_cast<const char*>(pem), static_cast<UINT32>(size));
    free(pem);
}
}  // namespace

BOOL CVarnixApp::InitDownloadEngine()
{
    std::lock_guard<std::mutex> lock(g_engineStartLock);
    if (m_pDownWrapper)
        return 1;

    // The engine comes out of the tools archive, which a start-up thread unpacks once the first
    // page is up: a page that needs the engine sooner (a quick click, a slow machine) waits for
    // it rather than finding no library.
    WaitForToolsExtraction(kToolsExtractionWaitMs);
    wchar_t libraryPath[MAX_PATH] = {};
    if (!::PathCombineW(libraryPath, m_strWorkDir, L"xldl.dll")) {
        g_MyLog.Log(1, L"Download engine: work folder path too long: %s", static_cast<LPCWSTR>(m_strWorkDir));
        return 0;
    }
    ::OutputDebugStringW(libraryPath);

    // The engine that this program was first built for needed inbound rules for a companion
    // program in the work folder, a folder other users can write to. Ours has no companion
    // program and accepts no connections, so nothing is opened.
    g_MyLog.Log(1, L"Download engine: no firewall rule added (no companion program, no inbound traffic)");

    DownWrapper* wrapper = new DownWrapper(libraryPath);
    const DWORD loadError = ::GetLastError();
    if (!wrapper->IsLoaded()) {
        g_MyLog.Log(1, L"can not load xldl.dll: %s: %s", libraryPath, SystemErrorText(loadError).GetString());
        delete wrapper;
        return 0;
    }
    if (!wrapper->XL_Init || !wrapper->XL_Init()) {
        g_MyLog.Log(1, L"Download engine: XL_Init %s", wrapper->XL_Init ? L"failed" : L"missing");
        delete wrapper;
        return 0;
    }
    HandTrustedCaToEngine(*this, *wrapper);
    // Published only once ready: pages copy this pointer without taking the lock.
    m_pDownWrapper = wrapper;
    return 1;
}
