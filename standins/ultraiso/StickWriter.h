#pragma once
// Puts an image's tree onto a stick of the simulated machine, a slice at a time: the stick is
// wiped and gets one active FAT32 partition over the disk under the letter it was offered by,
// labelled as the image; then folders and files are copied in image order. Progress counts the
// file bytes plus one unit per entry, so an image of empty files advances too.
#include <windows.h>
#include <string>
#include "standins/disktools/StickMachine.h"
#include "standins/ultraiso/IsoImage.h"

class StickWriter {
public:
    ~StickWriter();
    // Reads the image and lays out the stick (not saved yet). False with a message, the machine
    // untouched, when the image cannot be read or the disk is not there.
    bool Begin(const std::wstring& imagePath, int diskNumber, const std::wstring& letter, std::wstring& error);
    // Copies up to units more; false with a message when a copy fails.
    bool Advance(unsigned long long units, std::wstring& error);
    // Saves the description as far as written, which makes the running program see the stick.
    bool Save(std::wstring& error);

    unsigned long long TotalUnits() const { return m_total; }
    unsigned long long DoneUnits() const { return m_done; }
    bool IsComplete() const { return m_done >= m_total; }

private:
    bool CopyFilePart(const IsoEntry& entry, unsigned long long& budget, std::wstring& error);
    void CloseTarget();

    StickMachine m_machine;
    int m_diskNumber = 0;
    std::wstring m_folder;
    IsoContents m_contents;
    HANDLE m_image = INVALID_HANDLE_VALUE;
    HANDLE m_target = INVALID_HANDLE_VALUE;
    size_t m_entry = 0;                 // the next entry to write
    unsigned long long m_fileDone = 0;  // bytes of that entry already written
    unsigned long long m_total = 0;
    unsigned long long m_done = 0;
};
