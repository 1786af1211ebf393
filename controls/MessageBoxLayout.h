#pragma once
// The message box's look by type, and its size and button places from the measured text: the
// parts of the box that need no window.
#include <windows.h>
#include <vector>
#include "classlib/CString.h"

struct MessageBoxMetrics {
    static constexpr int kMinWidth = 350;
    static constexpr int kCaptionHeight = 40;
    static constexpr int kLeftMargin = 20;
    static constexpr int kTopMargin = 20;
    static constexpr int kIconWidth = 46;
    static constexpr int kIconHeight = 45;
    static constexpr int kTextToButtons = 25;
    static constexpr int kBottomMargin = 20;
    static constexpr int kButtonWidth = 100;
    static constexpr int kButtonHeight = 35;
};

struct MessageBoxLayout {
    int textWidth;
    int textHeight;
    int boxWidth;
    int boxHeight;
};

struct MessageBoxLook {
    const wchar_t* caption;
    const wchar_t* iconEntry;
};

struct MessageBoxButtons {
    bool twoButtons;   // MB_YESNO: "是" and "否", else one "确定"
    RECT first;        // id 103
    RECT second;       // id 104, only with two buttons
};

// The caption and icon picture chosen by the type's icon field.
MessageBoxLook MessageBoxLookForType(UINT type);
// The answer of the first button, Enter and the end of the countdown.
int MessageBoxFirstAnswer(UINT type);
// The text's lines as the box measures them: split at each "\r\n".
std::vector<CString> SplitMessageLines(const CString& text);
// The sizes from the extents of the lines.
MessageBoxLayout CalcMessageBoxLayout(const std::vector<SIZE>& lineExtents);
MessageBoxButtons PlaceMessageBoxButtons(const MessageBoxLayout& layout, UINT type);
