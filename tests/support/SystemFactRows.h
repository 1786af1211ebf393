#pragma once
// What the system check's rows that come from the running system must show, asked of WMI and
// the memory functions here: a test runs under the same Wine as the program it looks at.
#include <string>
#include "app/sysinfo/SystemMemory.h"
#include "app/sysinfo/WmiQuery.h"
#include "app/util/TextUtil.h"

namespace testsupport {

struct SystemFactRows {
    std::wstring osCaption;     // row 0
    std::wstring machineKind;   // row 2, before the boot mode
    std::wstring board;         // row 3
    std::wstring processor;     // row 4
    std::wstring memory;        // row 5, on a system that is not a legacy one
    std::wstring video;         // row 6
};

inline SystemFactRows AskSystemFactRows()
{
    CWmiQuery wmi;
    CString caption, kind, board, processor, video = L"未知型号";
    wmi.GetOsCaption(caption);
    wmi.GetMachineKind(kind);
    wmi.QueryProperty(L"Win32_BaseBoard", L"Product", board);
    wmi.QueryProperty(L"Win32_Processor", L"Name", processor);
    wmi.QueryProperty(L"Win32_VideoController", L"Description", video);
    ULONGLONG memory = 0;
    GetInstalledMemory(memory, FALSE);
    return {caption.GetString(), kind.GetString(), board.GetString(), processor.GetString(),
            FormatByteSize(memory).GetString(), video.GetString()};
}

}  // namespace testsupport
