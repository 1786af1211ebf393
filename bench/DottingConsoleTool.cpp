// A console tool that works for a few seconds and prints its progress to its console as the
// disk tools do: a line, then one dot every 100 ms, then a closing line. Exit code 0.
//   DottingConsoleTool [SECONDS]   (default 6)
#include <windows.h>
#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? _wtoi(argv[1]) : 6;
    std::printf("Formatting the disk\n");
    std::fflush(stdout);
    for (int dot = 0; dot < seconds * 10; ++dot) {
        ::Sleep(100);
        std::printf(".");
        std::fflush(stdout);
    }
    std::printf("\nDone.\n");
    return 0;
}
