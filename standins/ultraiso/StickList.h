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

// In the machine's disk order. A stick that lost its volume (wiped raw) keeps its letter on
// Windows, which the description does not record: keptLetters ("1=E:,2=F:") gives it by disk
// number. A disk without either letter is not offered.
std::vector<ListedStick> ListUsbSticks(const std::wstring& keptLetters, std::wstring& error);
