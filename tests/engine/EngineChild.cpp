// Downloads one link with the engine and never ends by itself: the resume test kills it in the
// middle of the file, the way a crash or a power cut would end the program.
// Usage: EngineChild.exe ENGINE_DLL URL FOLDER NAME
#include <windows.h>
#include <cwchar>
#include "workflow/DownWrapper.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    DownWrapper engine(argv[1]);
    if (!engine.IsLoaded() || !engine.XL_Init || !engine.XL_Init())
        return 3;
    static EngineTaskParam param = {};
    wcsncpy(param.szTaskUrl, argv[2], 2083);
    wcsncpy(param.szSavePath, argv[3], 259);
    wcsncpy(param.szFilename, argv[4], 259);
    const EngineTaskHandle task = engine.XL_CreateTask(&param);
    if (!task || !engine.XL_StartTask(task)) {
        engine.XL_UnInit();   // the engine's thread must end before the library is let go
        return 4;
    }
    for (;;)
        ::Sleep(1000);
}
