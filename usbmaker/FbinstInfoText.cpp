/*
 * Turns fbinst's printed info text into flags and a summed sector count, then into a UD-size
 * answer. The text is lowered first, so the error phrases and " data size:" match whatever case
 * fbinst printed them in.
 */
#include "usbmaker/FbinstInfoText.h"
#include <cwctype>
#include <regex>
#include <string>

FbinstInfo ReadFbinstInfo(const CString& printed)
{
    FbinstInfo info;
    std::wstring text(printed.GetString());
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    info.printed = !text.empty();
    info.notInitialized = text.find(L"error: fb mbr not initialized") != std::wstring::npos;
    info.corrupted = text.find(L"error: fb mbr corrupted") != std::wstring::npos;
    static const std::wregex dataSize(L" data size: (\\d+)");
    for (std::wsregex_iterator match(text.begin(), text.end(), dataSize), end; match != end; ++match) {
        // Digits beyond 32 bits wrap as the count does in fbinst's own arithmetic.
        unsigned int sectors = 0;
        for (wchar_t digit : (*match)[1].str())
            sectors = sectors * 10u + static_cast<unsigned int>(digit - L'0');
        info.dataSectors += sectors;
    }
    return info;
}

UdSizeResult UdDataSize(const FbinstInfo& info, unsigned int* sizeMb)
{
    if (!info.printed)
        return kUdSizeUnknown;
    if (info.notInitialized)
        return kUdAreaMissing;
    // When no data size line was found, or the sizes sum to zero, the size counts as unknown
    // rather than as an empty area.
    if (info.dataSectors == 0)
        return kUdSizeUnknown;
    *sizeMb = info.dataSectors / 2048;
    return kUdSizeFound;
}
