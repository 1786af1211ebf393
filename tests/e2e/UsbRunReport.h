#pragma once
// What a making or an upgrade of the USB page did, for a person (scripts/run usb): the boxes, the
// disk tools' calls, the stick's layout and the files of its partitions and UD area. The same
// text whether the run drove itself or a person clicked.
#include <string>
#include "tests/e2e/UsbMakingRun.h"

namespace usbrun {

// The boxes of the run in order; those that answered the run's own closing are marked so.
std::wstring BoxesText(const MakingRun& run);
// Every USB disk of the machine: size, style, UD area, and each partition by its entry, letter,
// file system, label, size and free space in whole megabytes.
std::wstring StickLayoutText(const SimulatedMachine& machine);
// Every folder and file below a folder, one indented line each, named from shownAs ("E:\\照片\\").
std::wstring TreeText(const std::wstring& folder, const std::wstring& shownAs);
// The folders of the USB disks' partitions and UD areas below root, with every file and its size.
std::wstring StickFoldersText(const SimulatedMachine& machine, const std::wstring& root);

}  // namespace usbrun
