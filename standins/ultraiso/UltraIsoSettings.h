#pragma once
// What one run of the writer stand-in was asked: its command line and the environment settings
// described at the top of UltraIso.cpp.
#include <string>
#include "standins/disktools/ToolCall.h"
#include "standins/ultraiso/QuestionDialog.h"

const int kNoStop = -1;

struct UltraIsoSettings {
    std::wstring imagePath;
    int stopAtHundredths = kNoStop;
    QuestionLayout questionLayout = QuestionLayout::kUsual;
    bool selectFirst = true;            // no VARNIX_ULTRAISO_SELECT
    std::wstring selectLetter;          // "F:"; any other value: nothing selected
    bool noWindow = false;
    std::wstring releaseFile;           // VARNIX_DISKTOOLS_RELEASE: the write ends once it exists
};

// False with a message on a command line or setting the stand-in does not take.
bool ReadSettings(const ToolCall& call, UltraIsoSettings& settings, std::wstring& error);
