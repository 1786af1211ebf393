#pragma once
// The disks the write window offers: the USB disks of the simulated machine that hold a medium,
// each under its drive letter, as "(E:, 16 GB)SimUSB Flash Disk 16G".
#include <string>
#include <vector>

struct ListedStick {
    int diskNumber = 0;
    std::wstring letter;   // "E:"
    std::wstring text;
};

// In the machine's disk order. A stick that lost its volume (wiped raw) keeps its letter, as on
// Windows (the description's mediaLetter). A disk without a letter is not offered.
std::vector<ListedStick> ListUsbSticks(std::wstring& error);
