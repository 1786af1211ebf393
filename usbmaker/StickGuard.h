#pragma once
// The one check before every destructive disk call of the USB maker: the disk of the agreed
// number is read anew and must still be the stick the user agreed to. Only a guard makes a
// ConfirmedStick, and every command form that wipes, partitions or formats asks for one, so no
// such command can be built from a bare number.
#include <atomic>
#include <optional>
#include "classlib/CString.h"
#include "disk/StickIdentity.h"
#include "disk/VolumePlace.h"

class CUsbDiskManager;

class ConfirmedStick {
public:
    ConfirmedStick(ConfirmedStick&&) = default;
    ConfirmedStick(const ConfirmedStick&) = delete;
    ConfirmedStick& operator=(const ConfirmedStick&) = delete;

    int DiskNumber() const { return m_identity.diskNumber; }
    const StickIdentity& Identity() const { return m_identity; }

private:
    friend class StickGuard;
    explicit ConfirmedStick(const StickIdentity& identity) : m_identity(identity) {}
    StickIdentity m_identity;
};

// A volume ("E:") found on the confirmed stick in the same reading: what Format and convert
// work on.
class ConfirmedVolume {
public:
    ConfirmedVolume(ConfirmedVolume&&) = default;
    ConfirmedVolume(const ConfirmedVolume&) = delete;
    ConfirmedVolume& operator=(const ConfirmedVolume&) = delete;

    const ConfirmedStick& Stick() const { return m_stick; }
    const CString& Letter() const { return m_letter; }

private:
    friend class StickGuard;
    ConfirmedVolume(ConfirmedStick&& stick, const CString& letter) : m_stick(std::move(stick)), m_letter(letter) {}
    ConfirmedStick m_stick;
    CString m_letter;
};

// One guard per job, used on the job's thread. Once it refused, it refuses every later call
// of the job too (a stick that went away once is not trusted to be the same when it is back),
// until a new identity is agreed. While a disk tool left by any job is still at work, it refuses
// too. StopJob may come from another thread.
class StickGuard {
public:
    explicit StickGuard(const StickIdentity& agreed);

    // The user agreed to this stick (again): earlier refusals are forgotten.
    void Agree(const StickIdentity& agreed);
    const StickIdentity& Agreed() const { return m_agreed; }

    // Reads the USB disks and the letters anew and compares; a stick only on a match.
    std::optional<ConfirmedStick> Confirm();
    // The same, with the stick's first drive letter in that reading ("E:"; empty when it shows
    // none): what a tool that names the stick by its letter is told.
    std::optional<ConfirmedStick> Confirm(CString& firstLetter);
    // The same, and the volume ("E:" or "E:\") must be a letter of the stick; when pinned, the
    // volume under it must still lie where the partition the job checked lies (a letter moves to
    // another partition when the stick's table changes under it).
    std::optional<ConfirmedVolume> ConfirmVolume(const CString& volume, const VolumePlace* pinned = nullptr);

    // A tool on the stick outlived its wait: nothing destructive runs beside it.
    void NoteToolStillRunning();
    // The user closed the program: the job ends before its next step, whatever it is.
    void StopJob();
    bool IsJobStopped() const { return m_bJobStopped; }

    // kStickMatches until the guard refused; then the reason of its first refusal.
    StickMismatch Refusal() const { return m_bJobStopped ? kStickJobStopped : m_refusal; }
    bool HasRefused() const { return Refusal() != kStickMatches; }

private:
    StickMismatch Check(CUsbDiskManager& inventory);
    void Refuse(StickMismatch reason, LPCWSTR what);

    StickIdentity m_agreed;
    StickMismatch m_refusal = kStickMatches;
    std::atomic<bool> m_bJobStopped{false};
};
