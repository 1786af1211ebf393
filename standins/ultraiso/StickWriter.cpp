/*
 * Lays out the stick in Begin, copies the image's tree in budgeted slices through Advance and
 * CopyFilePart, and writes the machine description in Save. Progress lives across calls in
 * m_entry, m_fileDone and the open m_target, so one file can be split over several Advance calls,
 * and Advance and Save rely on the state Begin sets.
 */
#include "standins/ultraiso/StickWriter.h"
#include <algorithm>
#include <vector>

namespace {
const size_t kCopyBlock = 256 * 1024;
const unsigned long long kFirstPartitionMB = 1;   // the MBR's megabyte
}  // namespace

StickWriter::~StickWriter()
{
    CloseTarget();
    if (m_image != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_image);
}

bool StickWriter::Begin(const std::wstring& imagePath, int diskNumber, const std::wstring& letter, std::wstring& error)
{
    if (!ReadIsoContents(imagePath, m_contents, error))
        return false;
    m_image = ::CreateFileW(imagePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_image == INVALID_HANDLE_VALUE) {
        error = L"cannot open the image " + imagePath;
        return false;
    }
    if (!m_machine.Load(error))
        return false;
    SimulatedDisk* disk = m_machine.DiskByNumber(diskNumber);
    // The disk needs more than one whole megabyte, so the partition after the first megabyte is at
    // least one megabyte long.
    if (!disk || disk->sizeBytes / kMegabyte <= kFirstPartitionMB) {
        error = L"the machine has no disk " + std::to_wstring(diskNumber) + L" to write";
        return false;
    }
    m_machine.Wipe(*disk);
    // E.g. a disk of 15267 whole megabytes gets a partition of 15266 MB starting at 1 MB.
    const unsigned long long sizeMB = disk->sizeBytes / kMegabyte - kFirstPartitionMB;
    m_machine.AddPartition(*disk, kFirstPartitionMB, sizeMB, L"FAT32", m_contents.volumeLabel);
    SimulatedPartition& partition = disk->partitions.back();
    partition.active = true;
    if (!letter.empty())
        partition.letter = letter;
    m_folder = partition.folder;
    m_diskNumber = diskNumber;
    // One unit per byte plus one per entry: an image with one folder holding 3 files of 10 bytes
    // totals 30 + 4 = 34.
    m_total = m_contents.FileBytes() + m_contents.entries.size();
    return true;
}

bool StickWriter::Advance(unsigned long long units, std::wstring& error)
{
    while (units > 0 && m_entry < m_contents.entries.size()) {
        const IsoEntry& entry = m_contents.entries[m_entry];
        const std::wstring target = m_folder + L"\\" + entry.path;
        // A folder costs only its closing unit below; a file first spends units on its bytes and
        // then needs one unit left to close it.
        if (entry.isFolder) {
            if (!CreateFolderPath(target)) {
                error = L"cannot make the folder " + target;
                return false;
            }
        } else if (!CopyFilePart(entry, units, error)) {
            return false;
        } else if (m_fileDone < entry.size || units == 0) {
            return true;   // the budget ends inside this file, or before its closing unit
        }
        CloseTarget();
        ++m_entry;
        m_fileDone = 0;
        ++m_done;
        --units;
    }
    return true;
}

bool StickWriter::CopyFilePart(const IsoEntry& entry, unsigned long long& budget, std::wstring& error)
{
    const std::wstring target = m_folder + L"\\" + entry.path;
    // Opened once per file and kept open between Advance calls; CREATE_ALWAYS replaces any file of
    // that name.
    if (m_target == INVALID_HANDLE_VALUE) {
        m_target = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_target == INVALID_HANDLE_VALUE) {
            error = L"cannot write " + target;
            return false;
        }
    }
    std::vector<BYTE> block;
    while (m_fileDone < entry.size && budget > 0) {
        // Each step reads at most 256 KiB, never past the file's end or the remaining budget; the
        // position comes from offset plus m_fileDone, so a file resumed in a later call continues
        // where it stopped.
        const size_t length = static_cast<size_t>(std::min<unsigned long long>({kCopyBlock, entry.size - m_fileDone, budget}));
        block.resize(length);
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(entry.offset + m_fileDone);
        DWORD read = 0, written = 0;
        if (!::SetFilePointerEx(m_image, position, nullptr, FILE_BEGIN) ||
            !::ReadFile(m_image, block.data(), static_cast<DWORD>(length), &read, nullptr) || read != length) {
            error = L"cannot read " + entry.path + L" from the image";
            return false;
        }
        if (!::WriteFile(m_target, block.data(), static_cast<DWORD>(length), &written, nullptr) || written != length) {
            error = L"cannot write " + target;
            return false;
        }
        m_fileDone += length;
        m_done += length;
        budget -= length;
    }
    return true;
}

void StickWriter::CloseTarget()
{
    if (m_target != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_target);
    // Resetting the handle lets the next file open its own target and makes a repeated call
    // harmless.
    m_target = INVALID_HANDLE_VALUE;
}

bool StickWriter::Save(std::wstring& error)
{
    CloseTarget();
    SimulatedDisk* disk = m_machine.DiskByNumber(m_diskNumber);
    if (disk && !disk->partitions.empty()) {
        SimulatedPartition& partition = disk->partitions.back();
        // Free space is recomputed from what the folder holds: a 15266 MB partition holding 100.5
        // MB shows 15165.5 MB free, never below zero.
        const double usedMB = static_cast<double>(FolderBytes(partition.folder)) / kMegabyte;
        partition.freeMB = std::max(0.0, static_cast<double>(partition.length / kMegabyte) - usedMB);
    }
    return m_machine.Save(error);
}
