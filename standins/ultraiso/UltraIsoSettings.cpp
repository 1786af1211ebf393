/*
 * Checks the command line against the one write form and reads the environment settings into
 * UltraIsoSettings, failing on the first value it does not take.
 */
#include "standins/ultraiso/UltraIsoSettings.h"
#include <cwctype>
#include "standins/ultraiso/WriteProgress.h"

bool ReadSettings(const ToolCall& call, UltraIsoSettings& settings, std::wstring& error)
{
    bool writeUsb = false;
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        const std::wstring& argument = call.arguments[i];
        if (SameText(argument, L"-silent"))
            continue;
        if (SameText(argument, L"-writeusb")) {
            writeUsb = true;
        } else if (SameText(argument, L"-infile") && i + 1 < call.arguments.size()) {
            settings.imagePath = call.arguments[++i];
        } else {
            error = L"unknown argument: " + argument;
            return false;
        }
    }
    // Both -writeusb and an image path are required; -silent alone is not enough.
    if (!writeUsb || settings.imagePath.empty()) {
        error = L"only the silent write form is modelled";
        return false;
    }
    const std::wstring stopAt = EnvironmentValue(L"VARNIX_ULTRAISO_STOP_AT");
    if (!stopAt.empty() && !ParsePercent(stopAt, settings.stopAtHundredths)) {
        error = L"VARNIX_ULTRAISO_STOP_AT takes a percentage from 0 to 100: " + stopAt;
        return false;
    }
    if (settings.stopAtHundredths == kFullHundredths)
        settings.stopAtHundredths = kNoStop;   // a stop at the end is a whole write
    const std::wstring question = EnvironmentValue(L"VARNIX_ULTRAISO_QUESTION");
    if (SameText(question, L"other"))
        settings.questionLayout = QuestionLayout::kOther;
    else if (!question.empty()) {
        error = L"VARNIX_ULTRAISO_QUESTION takes \"other\": " + question;
        return false;
    }
    const std::wstring select = EnvironmentValue(L"VARNIX_ULTRAISO_SELECT");
    // Any non-empty value stops the first disk being selected; only forms like "f" or "F:" also
    // set selectLetter, upper-cased with a colon, so other values select nothing.
    settings.selectFirst = select.empty();
    if (select.size() >= 1 && std::iswalpha(select[0]) && (select.size() == 1 || (select.size() == 2 && select[1] == L':')))
        settings.selectLetter = std::wstring(1, static_cast<wchar_t>(std::towupper(select[0]))) + L":";
    // Only the exact text "1" asks for no window.
    settings.noWindow = EnvironmentValue(L"VARNIX_ULTRAISO_NO_WINDOW") == L"1";
    settings.releaseFile = EnvironmentValue(L"VARNIX_DISKTOOLS_RELEASE");
    return true;
}
