#pragma once
// "制作启动U盘" of VarnixSim.exe driven as a user would, on a sample machine with a stick, against
// the sample server: the USB mode opened, a making mode chosen, the question answered yes, the
// stick made without a system image when one is offered, and the outcome box answered. Shared by
// UsbRoadDriver.exe (scripts/run usb) and the making's end-to-end tests.
#include <windows.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "disk/SimulatedMachine.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/MessageBoxJournalFile.h"

namespace usbrun {

struct MakingOptions {
    std::wstring sample = L"usb-stick";   // a sample machine of tests/fixtures/machines
    std::wstring mode = L"smart";          // smart, compatible, fast or iso
    std::vector<std::wstring> env;         // more "NAME=value" entries for the program
    // PE environments ("8pe", "832pe") an earlier run left verified in the download folder.
    std::vector<std::wstring> placedPe;
    // Files of the tools folder taken away once the program has unpacked it ("832bcd").
    std::vector<std::wstring> removedTools;
    std::wstring screens;                  // a picture of each step goes here when set
    // "无损升级" of the stick instead of a making (the mode is then not chosen).
    bool upgrade = false;
    bool showUsbHdd = false;               // "支持移动硬盘" ticked first
    bool debugMode = false;                // the main window's debug switch turned on first
    // The program closed mid-way: once the disk tools' journal has a line that begins so (such as
    // "GDisk.exe|held|" with a call held by VARNIX_DISKTOOLS_HOLD), the close button is pressed and
    // its question answered yes; no outcome is waited for.
    std::wstring closeAt;
    // Then, once the program has ended: what a test does with the tool left at work.
    std::function<void()> afterClose;
    // The program is only started, for a person to click, and the run waits for its end.
    bool byPerson = false;
};

struct MakingRun {
    std::string why;                       // empty when the making ended with its box
    std::vector<NotedBox> boxes;           // every box of the run, in order
    // boxes[closedAt] on are the answers to the run closing the program itself (none for a person).
    size_t closedAt = 0;
    std::wstring modeShown;                // the making mode whose radio was checked when it began
    std::wstring firstStatus;              // the first status line the making or upgrade showed
    std::vector<std::wstring> toolCalls;   // the disk tools' journal, "tool|exit|arguments"
    std::wstring description;              // the machine's description file afterwards
    SimulatedMachine machine;              // as read from it
    std::wstring downloads;                // the download folder (Windows path)
    // With closeAt: from the yes to the close question to the program's end (-1: it did not end
    // within a minute), and how many lines the disk tools' journal had at that yes.
    long closedInMs = -1;
    size_t toolCallsAtClose = 0;
};

// The ids of the main window and the USB page that the run presses.
enum {
    kModeUsbId = 10105, kUsbListId = 10608, kMakeId = 10601, kUsbOnlyId = 10603, kModeSmartId = 10610,
    kUpgradeId = 10617, kShowUsbHddId = 1020,
};

// -1 for an unknown mode name.
int ModeOffset(const std::wstring& mode);
// The name of the mode at that offset ("compatible"), empty for none.
std::wstring ModeName(int offset);

// Lays out the sample under root (its description copied to root\machine.ini, which the disk
// tools rewrite) with the placed PE environments. False with run.why when it could not. The
// machine stays laid out until machineharness::ReleaseSampleMachine.
bool PrepareMaking(const std::wstring& root, const MakingOptions& options, MakingRun& run);
// Runs the making (or the upgrade) on the prepared machine against the started server and reads
// what it left. The journals of the run start empty: a second run on the same machine (an upgrade
// after a making) has its own.
void RunMaking(const std::wstring& root, const MakingOptions& options, const road::SampleServer& server,
               MakingRun& run);

// The lines of a journal (the disk tools', the boxes'), without their line ends.
std::vector<std::wstring> JournalLines(const std::wstring& journal);

// The partition of the disk with that MBR slot, or null.
const SimulatedPartition* PartitionInSlot(const SimulatedDisk& disk, int slot);

// The disk numbered so in the machine, or null.
const SimulatedDisk* DiskNumbered(const SimulatedMachine& machine, int number);

// Every file below a folder by its lower-case path ("boot\bcd"), with its bytes.
std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder);
// The tools' calls "tool|exit|arguments", each cut at its first quoted path (a path of the run)
// with "…" in its place.
std::vector<std::wstring> ToolNamesAndCommands(const std::vector<std::wstring>& calls);

}  // namespace usbrun
