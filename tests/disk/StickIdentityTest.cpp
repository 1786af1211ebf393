// The comparison of the agreed stick with a fresh inventory: every reason, and what it rests on.
#include <gtest/gtest.h>
#include <functional>
#include "disk/StickIdentity.h"

namespace {

// kStick is the agreed stick's device path. kOther stands for a different device that may show up
// in the inventory.
const wchar_t kStick[] = L"\\\\?\\usbstor#stick#1";
const wchar_t kOther[] = L"\\\\?\\usbstor#other#2";
const __int64 k16GB = 16008609792LL;

// By default the record is a usable, removable 16 GB disk on bus 7, the STORAGE_BUS_TYPE value for
// USB.
usb_disk_info Disk(int number, LPCWSTR path, __int64 size = k16GB, LPCWSTR model = L"SimUSB  Flash Disk 16G",
                   int removable = 1)
{
    usb_disk_info disk;
    disk.diskNumber = number;
    disk.devicePath = path;
    disk.model = model;
    disk.busType = 7;
    disk.removableMedia = removable;
    disk.sizeBytes = size;
    disk.usable = 1;
    return disk;
}

// Each case changes the agreed identity, the fresh inventory or the protected disks, then names
// the mismatch CompareStick should report.
struct Case {
    const char* name;
    std::function<void(StickIdentity&, CArray<disk_info, disk_info&>&, ProtectedDisks&)> change;
    StickMismatch expected;
};

TEST(StickIdentityTest, NamesTheReasonOfEveryMismatch)
{
    const Case cases[] = {
        {"the same stick", [](auto&, auto&, auto&) {}, kStickMatches},
        {"pulled", [](auto&, auto& disks, auto&) { disks.RemoveAt(1); }, kStickGone},
        {"another disk took its number",
         [](auto&, auto& disks, auto&) { disks[1].devicePath = kOther; }, kStickReplaced},
        {"moved to another number", [](auto&, auto& disks, auto&) { disks[1].diskNumber = 4; }, kStickNumberChanged},
        {"another disk took its number, and it moved",
         [](auto&, auto& disks, auto&) {
             // The stick's path is found at number 4 while another disk sits at its old number 1.
             // NumberChanged wins over Replaced.
             disks[1].diskNumber = 4;
             usb_disk_info other = Disk(1, kOther);
             disks.Add(other);
         },
         kStickNumberChanged},
        {"another size", [](auto&, auto& disks, auto&) { disks[1].sizeBytes = k16GB / 2; }, kStickSizeChanged},
        {"another model", [](auto&, auto& disks, auto&) { disks[1].model = L"SimUSB  Flash Disk 8G"; },
         kStickModelChanged},
        {"not on USB now", [](auto&, auto& disks, auto&) { disks[1].busType = 11; }, kStickNotUsb},
        {"agreed on a disk that is not on USB",
         [](auto& agreed, auto& disks, auto&) { agreed.busType = disks[1].busType = 11; }, kStickNotUsb},
        {"a USB hard disk without the tick",
         [](auto& agreed, auto& disks, auto&) { agreed.removableMedia = disks[1].removableMedia = 0; },
         kStickFixedWithoutTick},
        {"a USB hard disk with the tick",
         [](auto& agreed, auto& disks, auto&) {
             agreed.removableMedia = disks[1].removableMedia = 0;
             agreed.allowUsbHardDisk = TRUE;
         },
         kStickMatches},
        {"the system's disk", [](auto&, auto&, auto& protect) { protect.systemDisk = 1; }, kStickHoldsSystem},
        {"the system's disk number agreed",
         [](auto& agreed, auto&, auto&) { agreed.diskNumber = 0; }, kStickHoldsSystem},
        {"the program's disk", [](auto&, auto&, auto& protect) { protect.programDisk = 1; }, kStickHoldsProgram},
        {"a record without its number is not the disk of that number",
         [](auto& agreed, auto& disks, auto& protect) {
             // The stick's record is unusable and claims number 0, while the agreed number is 0.
             // That record is not taken as disk 0, so the result is Replaced.
             protect.systemDisk = -1;
             agreed.diskNumber = 0;
             disks[1].diskNumber = 0;
             disks[1].usable = 0;
         },
         kStickReplaced},   // the system disk is the disk of that number
        {"no number agreed", [](auto& agreed, auto&, auto&) { agreed.diskNumber = -1; }, kStickGone},
    };
    // The inventory, identity and protection are rebuilt for every case, so one case's changes
    // never reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<disk_info, disk_info&> disks;
        // The system disk is number 0 on bus 11, the STORAGE_BUS_TYPE value for SATA. It is fixed
        // and marked as the protected system disk.
        usb_disk_info system = Disk(0, L"\\\\?\\ide#system#0", 128849018880LL, L"ATA SIM HDD 120G", 0);
        system.busType = 11;
        usb_disk_info stick = Disk(1, kStick);
        disks.Add(system);
        disks.Add(stick);
        // The agreed identity is taken before the change is applied, so it describes the stick as
        // it was at the time of agreement.
        StickIdentity agreed = StickIdentityOf(stick, FALSE);
        ProtectedDisks protect;
        protect.systemDisk = 0;
        protect.programDisk = -1;
        c.change(agreed, disks, protect);
        EXPECT_EQ(CompareStick(agreed, disks, protect), c.expected);
    }
}

TEST(StickIdentityTest, TakesTheRecordAsItIsAndNeverADiskWithoutItsNumber)
{
    // The model's trailing blanks are kept as they are. Removable 0 and the allow flag TRUE are
    // copied into the identity without adjustment.
    const usb_disk_info stick = Disk(2, kStick, k16GB, L"SimUSB  Flash Disk 16G  ", 0);
    const StickIdentity identity = StickIdentityOf(stick, TRUE);
    EXPECT_EQ(identity.devicePath, CString(kStick));
    EXPECT_EQ(identity.diskNumber, 2);
    EXPECT_EQ(identity.busType, 7);
    EXPECT_EQ(identity.removableMedia, 0);
    EXPECT_EQ(identity.sizeBytes, k16GB);
    EXPECT_EQ(identity.model, CString(L"SimUSB  Flash Disk 16G  "));
    EXPECT_EQ(identity.allowUsbHardDisk, TRUE);

    // A record whose disk is unusable gives diskNumber -1, not the 0 it holds.
    usb_disk_info unnumbered = stick;
    unnumbered.diskNumber = 0;
    unnumbered.usable = 0;
    EXPECT_EQ(StickIdentityOf(unnumbered, FALSE).diskNumber, -1);
}

}  // namespace
