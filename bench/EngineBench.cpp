// One download through xldl.dll, timed, for bench/EngineBench.py, which runs the reference
// tools (curl, aria2c) natively on the same server in the same run and prints the ratios.
//   EngineBench --engine DLL --url URL --folder DIR --name NAME
//               [--limit-kb N --measure-seconds S]   (measure the rate held, then stop)
//               [--ca PEM-FILE]                       (trusted besides Windows' store, for HTTPS)
//               [--digest]                            (also time the file's MD5, as the program takes it)
// Prints one line: "seconds=... bytes=... state=... peak_private_mb=... rate=..." (and verified=...:
// seconds from the start until the MD5 is ready)
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include "workflow/DownWrapper.h"
#include "bench/BenchSupport.h"

using bench::HasFlag;
using bench::Option;
using bench::SecondsNow;

namespace {
EngineTaskInfo Query(DownWrapper& engine, EngineTaskHandle task)
{
    EngineTaskInfo info = {};
    engine.XL_QueryTaskInfoEx(task, &info);
    return info;
}

std::string ReadWholeFile(const wchar_t* path)
{
    std::string bytes;
    if (FILE* file = _wfopen(path, L"rb")) {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof(chunk), file)) > 0;)
            bytes.append(chunk, got);
        fclose(file);
    }
    return bytes;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* dll = Option(argc, argv, L"--engine");
    const wchar_t* url = Option(argc, argv, L"--url");
    const wchar_t* folder = Option(argc, argv, L"--folder");
    const wchar_t* name = Option(argc, argv, L"--name");
    const wchar_t* limit = Option(argc, argv, L"--limit-kb");
    const wchar_t* measure = Option(argc, argv, L"--measure-seconds");
    const wchar_t* ca = Option(argc, argv, L"--ca");
    if (!dll || !url || !folder || !name) {
        fwprintf(stderr, L"usage: EngineBench --engine DLL --url URL --folder DIR --name NAME "
                         L"[--limit-kb N --measure-seconds S] [--ca PEM-FILE]\n");
        return 2;
    }
    DownWrapper engine(dll);
    if (!engine.IsLoaded() || !engine.XL_Init || !engine.XL_Init()) {
        fwprintf(stderr, L"engine: cannot start %ls\n", dll);
        return 1;
    }
    if (limit)
        engine.XL_SetSpeedLimit(_wtoi(limit));
    if (ca) {
        const std::string pem = ReadWholeFile(ca);
        if (pem.empty() || !engine.XL_SetTrustedCaPem ||
            !engine.XL_SetTrustedCaPem(pem.data(), static_cast<UINT32>(pem.size()))) {
            fwprintf(stderr, L"engine: cannot trust %ls\n", ca);
            engine.XL_UnInit();   // the engine's thread must end before the library is let go
            return 1;
        }
    }

    static EngineTaskParam param = {};
    wcsncpy(param.szTaskUrl, url, 2083);
    wcsncpy(param.szSavePath, folder, 259);
    wcsncpy(param.szFilename, name, 259);
    const double start = SecondsNow();
    const EngineTaskHandle task = engine.XL_CreateTask(&param);
    if (!task || !engine.XL_StartTask(task)) {
        fwprintf(stderr, L"engine: task did not start\n");
        engine.XL_UnInit();
        return 1;
    }

    EngineTaskInfo info = {};
    double rate = 0;
    if (measure) {
        // The rate held over the window, after two seconds to settle.
        ::Sleep(2000);
        const double from = SecondsNow();
        const INT64 before = Query(engine, task).nTotalDownload;
        ::Sleep(static_cast<DWORD>(_wtoi(measure) * 1000));
        info = Query(engine, task);
        rate = (info.nTotalDownload - before) / (SecondsNow() - from);
    } else {
        do {
            ::Sleep(20);
            info = Query(engine, task);
        } while (info.stat != EngineStateComplete && info.stat != EngineStateError);
    }
    const double seconds = SecondsNow() - start;
    double verified = 0;
    if (HasFlag(argc, argv, L"--digest") && info.stat == EngineStateComplete && engine.XL_QueryTaskMd5) {
        INT64 length = 0;
        wchar_t hex[33] = {};
        if (engine.XL_QueryTaskMd5(task, 60000, &length, hex))
            verified = SecondsNow() - start;
    }

    PROCESS_MEMORY_COUNTERS memory = {sizeof(memory)};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
    engine.XL_ForceStopTask(task);
    engine.XL_DeleteTask(task);
    engine.XL_UnInit();
    wprintf(L"seconds=%.3f bytes=%lld state=%d failure=%d peak_private_mb=%.1f peak_working_set_mb=%.1f rate=%.0f "
            L"verified=%.3f\n",
            seconds, static_cast<long long>(info.nTotalDownload), info.stat, info.failCode,
            memory.PeakPagefileUsage / 1048576.0, memory.PeakWorkingSetSize / 1048576.0, rate, verified);
    return info.stat == EngineStateError ? 1 : 0;
}
