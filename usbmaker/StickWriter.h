#pragma once
// The one door through which a job changes files on a stick's volume, as the disk tools go through
// the guard: each copy, folder, attribute, marker, key file, label and deletion is confirmed by the
// job's guard right before it is made (the inventory read anew: the volume is still a letter of
// the agreed stick). Once the guard refused, every later operation is refused too and nothing more
// is written. A big copy is one confirmation: the copy itself stops when the job stops.
#include <windows.h>
#include <functional>
#include <optional>
#include "classlib/CString.h"
#include "disk/VolumePlace.h"
#include "usbmaker/StickGuard.h"

struct StickBootFile;

class StickWriter {
public:
    // Writes one file at its full path on the volume (a copy with progress, a key file).
    using FileWrite = std::function<BOOL(const CString& target)>;
    // Told of each operation once it is made (the tests change the machine there).
    using StepEnded = std::function<void(const wchar_t* step)>;

    // volume: "E:" (or "E:\"), as the inventory gave it. Every operation is pinned to the
    // partition under the letter now: should the letter show another partition later (the
    // stick's table changed under the job), nothing more is written.
    StickWriter(StickGuard& guard, const CString& volume, StepEnded stepEnded = nullptr);
    // Pinned to the partition the job checked at that place.
    StickWriter(StickGuard& guard, const CString& volume, const VolumePlace& place, StepEnded stepEnded = nullptr);

    // Paths are below the volume's root ("\boot\bcd"). Each is false when the guard refused it
    // (now or before) or when the write itself failed; missing folders are made on the way, each
    // one confirmed.
    bool MakeFolders(const CString& folder);
    bool CopyFile(const CString& source, const CString& path, BOOL failIfExists);
    bool WriteFile(const CString& path, const FileWrite& write);
    bool SetAttributes(const CString& path, DWORD attributes);
    bool Delete(const CString& path);
    // A file, or a folder with everything below it, whatever its attributes: one confirmation.
    bool DeleteTree(const CString& path);
    bool Label(const CString& label);
    // Each file from the tools folder (ending in "\") to its place.
    bool CopyBootFiles(const CString& tools, const StickBootFile* files, size_t count, BOOL failIfExists);
    // The marker file at the volume's root.
    bool WriteMarker();

    // A tool that writes onto the volume is told the letter confirmed a moment before.
    std::optional<ConfirmedVolume> ConfirmForTool();
    bool HasRefused() const { return m_guard.HasRefused(); }

private:
    const VolumePlace* Pinned() const;
    bool Confirm();
    void Ended(const wchar_t* step);

    StickGuard& m_guard;
    CString m_volume;   // "E:"
    // Unset only for a letter that answered no place when the writer was made (a drive without a
    // partition): the letter's disk is then all that is checked.
    std::optional<VolumePlace> m_pinned;
    StepEnded m_stepEnded;
};
