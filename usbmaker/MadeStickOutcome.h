#pragma once
// The closing box of a made stick, chosen from everything that happened after the making: what
// became of the system image and of the network driver, and whether the add-on pack came. Each
// box names every file the user still has to put on the stick, and how.
#include <windows.h>
#include "classlib/CString.h"

// What became of one file that a making copies onto its stick.
enum class MadeStickFile {
    kNotWanted,   // not asked for (a stick without a system image, a configuration without a driver)
    kCopied,
    kGivenUp,     // its download was given up: there is nothing to copy
    kRefused,     // the guard refused the copy: the stick was pulled or another took its place
    kNotCopied,   // there, but the copy failed (a file of that name already on the stick, ...)
};

// The facts of a copy as the making thread saw them; a given-up download counts before a refusal,
// as the file is missing whatever stick is plugged.
MadeStickFile CopiedFileOutcome(bool wanted, bool givenUp, bool copied, bool refused);

// A driver is missing for the user only when refused or given up: kNotCopied counts as copied.
struct MadeStickFacts {
    MadeStickFile image = MadeStickFile::kNotWanted;
    MadeStickFile driver = MadeStickFile::kNotWanted;
    bool addOnGivenUp = false;
};

struct MadeStickBox {
    CString text;
    UINT type;
    BOOL autoClose;
    int seconds;
};

MadeStickBox MadeStickClosingBox(const MadeStickFacts& facts);
