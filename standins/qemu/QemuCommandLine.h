#pragma once
// The QEMU options that the USB maker's emulator test passes, read from the stand-in's arguments
// (the C runtime has already split them and taken the double quotes off).
#include <string>
#include <vector>

struct QemuOptions {
    std::wstring dataFolder;   // -L: where the firmware files lie
    std::wstring memory;       // -m
    bool localTime = false;    // -localtime
    std::wstring vga;          // -vga
    std::wstring bios;         // -bios: a firmware file of the data folder
    bool snapshot = false;     // -snapshot: writes go to a temporary overlay
    std::wstring hda, hdb;     // the first and second hard disk
    std::wstring boot;         // -boot
};

// False with a message for an option the stand-in does not know or one without its value.
bool ParseQemuOptions(const std::vector<std::wstring>& arguments, QemuOptions& options, std::wstring& error);
// N of "\\.\PhysicalDriveN" (any case), or -1.
int PhysicalDriveNumber(const std::wstring& path);
