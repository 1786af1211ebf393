#include "usbmaker/StickGuard.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "disk/UsbDiskManager.h"
#include "usbmaker/ToolsAtWork.h"

namespace {
// "C:" of a path or drive text such as "C:\x\y.exe"; empty when it names no drive.
CString DriveOf(const CString& path)
{
    if (path.GetLength() < 2 || path[1] != L':')
        return CString();
    CString drive = path.Left(2);
    drive.MakeUpper();
    return drive;
}

// The disk that holds a drive letter, from the inventory's letters (all fixed and removable
// letters of the machine); -1 when the letter is unknown.
int DiskNumberOfDrive(const CUsbDiskManager& inventory, const CString& drive)
{
    if (drive.IsEmpty())
        return -1;
    for (INT_PTR i = 0; i < inventory.m_arrDriveLetters.GetSize(); ++i) {
        if (inventory.m_arrDriveLetters[i].driveLetter.CompareNoCase(drive) == 0)
            return inventory.m_arrDriveLetters[i].diskNumber;
    }
    return -1;
}
}  // namespace

StickGuard::StickGuard(const StickIdentity& agreed) : m_agreed(agreed) {}

void StickGuard::Agree(const StickIdentity& agreed)
{
    m_agreed = agreed;
    m_refusal = kStickMatches;
}

void StickGuard::Refuse(StickMismatch reason, LPCWSTR what)
{
    if (m_refusal == kStickMatches)
        m_refusal = reason;
    g_MyLog.Log(1, L"Stick guard refused %s on disk %d (%s, %s): %s", what, m_agreed.diskNumber,
                m_agreed.model.GetString(), m_agreed.devicePath.GetString(), StickMismatchText(m_refusal));
}

StickMismatch StickGuard::Check(CUsbDiskManager& inventory)
{
    if (HasRefused())
        return Refusal();
    // A tool that outlived its wait still writes to a stick; another one beside it could undo
    // its work or be undone.
    if (IsToolAtWork())
        return kStickToolStillRunning;
    inventory.Refresh();
    ProtectedDisks protectedDisks;
    protectedDisks.systemDisk = DiskNumberOfDrive(inventory, DriveOf(theApp.m_strSystemDrive));
    protectedDisks.programDisk = DiskNumberOfDrive(inventory, DriveOf(theApp.m_strExePath));
    return CompareStick(m_agreed, inventory.m_arrDisks, protectedDisks);
}

std::optional<ConfirmedStick> StickGuard::Confirm()
{
    CString letter;
    return Confirm(letter);
}

std::optional<ConfirmedStick> StickGuard::Confirm(CString& firstLetter)
{
    firstLetter.Empty();
    CUsbDiskManager inventory;
    const StickMismatch reason = Check(inventory);
    if (reason != kStickMatches) {
        Refuse(reason, L"a disk call");
        return std::nullopt;
    }
    int disk = m_agreed.diskNumber;
    inventory.GetFirstDiskLetter(disk, firstLetter);
    return ConfirmedStick(m_agreed);
}

std::optional<ConfirmedVolume> StickGuard::ConfirmVolume(const CString& volume, const VolumePlace* pinned)
{
    CUsbDiskManager inventory;
    const StickMismatch reason = Check(inventory);
    if (reason != kStickMatches) {
        Refuse(reason, L"a volume call");
        return std::nullopt;
    }
    // The letter and its disk come from the same reading as the check above.
    const CString letter = DriveOf(volume);
    const bool wholeLetter = volume.GetLength() == 2 || (volume.GetLength() == 3 && volume[2] == L'\\');
    if (!wholeLetter || DiskNumberOfDrive(inventory, letter) != m_agreed.diskNumber) {
        Refuse(kStickVolumeElsewhere, volume.GetString());
        return std::nullopt;
    }
    VolumePlace place;
    if (pinned && !(QueryVolumePlace(letter, place) && SamePlace(place, *pinned))) {
        g_MyLog.Log(1, L"Volume %s lies at %I64u (%I64u bytes) of disk %d, not at %I64u (%I64u bytes) of disk %d",
                    letter.GetString(), place.startingOffset, place.length, place.diskNumber, pinned->startingOffset,
                    pinned->length, pinned->diskNumber);
        Refuse(kStickVolumeElsewhere, volume.GetString());
        return std::nullopt;
    }
    return ConfirmedVolume(ConfirmedStick(m_agreed), letter);
}

void StickGuard::NoteToolStillRunning()
{
    Refuse(kStickToolStillRunning, L"further calls");
}

void StickGuard::StopJob()
{
    if (m_bJobStopped.exchange(true))
        return;
    g_MyLog.Log(1, L"Stick guard: the job on disk %d stops, the program is closing", m_agreed.diskNumber);
}
