#pragma once
// Sample machines for VarnixSim.exe: their folders, stores, Windows versions and a verified PE
// environment, and their drive letters linked in the Wine prefix.
#include <windows.h>
#include <string>
#include "tests/support/ScratchFolder.h"

namespace machineharness {

// The OEM values the build carries (read from the build's oeminfo file).
struct OemValues {
    std::wstring dirName;
    std::wstring prefix;
    std::wstring personalKey;
    std::wstring worldKey;
    std::wstring bootTitle;
    std::wstring usbLabel;        // a boot stick's data partition
    std::wstring usbShortLabel;   // the same on legacy Windows
    std::wstring productName = L"Varnix";
};
OemValues ReadOemValues();

// The description a sample is run with: its own, or the one it shares ("gpt-uefi-7pe-only").
std::wstring DescriptionNameOf(const std::wstring& sample);
// tests/fixtures/machines/<name>.ini of the source tree, as a Windows path.
std::wstring MachineDescriptionPath(const std::wstring& name);
// A file of the source tree (path relative to the repository root), as a Windows path.
std::wstring SourcePath(const std::wstring& relative);
// A file of the build tree (relative to the build folder), as a Windows path.
std::wstring BuildPath(const std::wstring& relative);

// Fills root for the named sample ("mbr-bios", "gpt-uefi", "xp-legacy"; "mbr-no-descriptor",
// "mbr-fresh" (no PE environment placed) and "mbr-no-room" are laid out as "mbr-bios";
// "mbr-bios-images" as "mbr-bios" plus its image disks D: and E:; "gpt-uefi-7pe-only" as
// "gpt-uefi" with only the "7pe" environment; the USB samples "usb-..." as "mbr-bios" plus the
// folders "usb" and "usb2" of their sticks, "usb-xp-stick" as "xp-legacy" plus those folders), sets VARNIX_MACHINE_ROOT for this process and its
// children, and links the machine's letters. False with a reason.
bool PrepareSampleMachine(const std::wstring& name, const std::wstring& root, std::wstring& error);
// Unlinks the machine's letters (the program takes back the letters it lent when it ends).
void ReleaseSampleMachine();

// One more verified PE environment ("8pe", "832pe") in the download folder of a laid-out sample,
// as an earlier run would have left it.
bool PlaceVerifiedPeEnvironment(const std::wstring& root, const std::wstring& name, std::wstring& error);
// The download folder of a laid-out sample.
std::wstring DownloadFolder(const std::wstring& root);
// The PE environment placed in the data partition's download folder.
std::wstring PlacedPeFileName(const OemValues& oem);

using scratch::ReadUtf8File;   // tests/support/ScratchFolder.h
using scratch::WriteUtf8File;

}  // namespace machineharness
