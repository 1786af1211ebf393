/*
 * Maps the command line to a run mode, falling back to the main window.
 */
#include "app/RunMode.h"
#include <wchar.h>

RunMode ParseRunMode(int argc, const wchar_t* const* argv)
{
    if (argc <= 1 || !argv[1])
        return RunMode::MainWindow;
    const wchar_t* word = argv[1];
    if (*word == L'-' || *word == L'/')
        ++word;
    if (_wcsicmp(word, L"oobe") == 0)
        return RunMode::Oobe;
    if (_wcsicmp(word, L"restore") == 0)
        return argc < 3 ? RunMode::RestoreNoImage : RunMode::Restore;
    return RunMode::MainWindow;
}
