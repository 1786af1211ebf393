#pragma once
// What the command line asks the program to do.
#include <windows.h>

enum class RunMode {
    MainWindow,       // no argument, or one that names no mode
    Oobe,             // add the WinPE boot entries and end
    RestoreNoImage,   // "restore" without an image path: end at once
    Restore,          // "restore" with an image path (and an optional index)
};

// argv[0] is the program; only argv[1] decides. One leading "-" or "/" is dropped and the
// word is compared without regard to case.
RunMode ParseRunMode(int argc, const wchar_t* const* argv);
