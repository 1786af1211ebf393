/*
 * Window-free message box maths: the lines from SplitMessageLines are measured by the caller,
 * CalcMessageBoxLayout turns the extents into sizes, and PlaceMessageBoxButtons turns those sizes
 * into button rectangles.
 */
#include "controls/MessageBoxLayout.h"
#include <algorithm>

MessageBoxLook MessageBoxLookForType(UINT type)
{
    // Only the icon bits choose the look; a type with no icon or an unknown icon gets the
    // information caption and picture.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return {L"错误", L"res/error.png"};
    case MB_ICONQUESTION: return {L"温馨提示", L"res/question.png"};
    case MB_ICONWARNING: return {L"警告", L"res/exclamation.png"};
    default: return {L"温馨提示", L"res/information.png"};
    }
}

int MessageBoxFirstAnswer(UINT type)
{
    return (type & MB_YESNO) ? IDYES : IDOK;
}

std::vector<CString> SplitMessageLines(const CString& text)
{
    std::vector<CString> lines;
    int start = 0;
    // Lines split only at CR LF, so a lone LF stays inside its line; a text ending in CR LF gives
    // a final empty line, and an empty text gives one empty line.
    for (int end = text.Find(L"\r\n"); end >= 0; end = text.Find(L"\r\n", start)) {
        lines.push_back(text.Mid(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.Mid(start));
    return lines;
}

MessageBoxLayout CalcMessageBoxLayout(const std::vector<SIZE>& lineExtents)
{
    using M = MessageBoxMetrics;
    int widest = 0;
    int total = 0;
    for (const SIZE& extent : lineExtents) {
        widest = std::max(widest, static_cast<int>(extent.cx));
        total += extent.cy;
    }
    MessageBoxLayout layout;
    layout.textWidth = widest;
    // The text is at least as tall as the icon: two 20-px lines give 45, the icon's height, and
    // five give 105.
    layout.textHeight = std::max(total + 5, M::kIconHeight);
    // A text 400 px wide gives 3*20+46+400 = 506, which is above the 350 minimum; the smallest
    // height is 40+20+45+25+35+20 = 185.
    layout.boxWidth = std::max(M::kMinWidth, 3 * M::kLeftMargin + M::kIconWidth + layout.textWidth);
    layout.boxHeight = M::kCaptionHeight + M::kTopMargin + layout.textHeight + M::kTextToButtons +
                       M::kButtonHeight + M::kBottomMargin;
    return layout;
}

MessageBoxButtons PlaceMessageBoxButtons(const MessageBoxLayout& layout, UINT type)
{
    using M = MessageBoxMetrics;
    const int bottom = layout.boxHeight - M::kBottomMargin;
    const int top = bottom - M::kButtonHeight;
    const int middle = layout.boxWidth / 2;
    MessageBoxButtons buttons = {};
    buttons.twoButtons = (type & MB_YESNO) != 0;
    if (!buttons.twoButtons) {
        // One button, centred: in a 350-px box the middle is 175, so the button spans 125 to 225.
        buttons.first = {middle - M::kButtonWidth / 2, top, middle + M::kButtonWidth / 2, bottom};
    } else {
        // Two 100-px buttons, with a 20-px gap, centred on the middle.
        buttons.first = {middle - 110, top, middle - 10, bottom};
        buttons.second = {middle + 10, top, middle + 110, bottom};
    }
    return buttons;
}
