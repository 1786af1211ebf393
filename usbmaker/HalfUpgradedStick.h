#pragma once
// How the next upgrade knows a stick that an upgrade left half done.

// The disk's table is the one an upgrade leaves while it shows the EFI partition (the second
// partition on the disk in entry 0), and the partition of entry 0 shows under a letter as an
// EFI partition that a making left.
bool IsLeftHalfUpgraded(int disk, bool hasUdArea);
