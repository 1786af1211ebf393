/*
 * Carries out each file change a job makes on the stick's volume, and before each one has the
 * guard confirm the letter against the partition pinned at construction, when one is known. Every
 * operation runs Confirm, makes one call on the volume-prefixed path, reports the step through the
 * optional StepEnded callback, and returns whether both succeeded. WriteFile and CopyFile first
 * make missing parent folders, each confirmed on its own.
 */
#include "usbmaker/StickWriter.h"
#include <shlwapi.h>
#include "app/util/FileUtil.h"
#include "disk/Storage.h"
#include "usbmaker/StickBootFiles.h"

// Left(2) keeps only the drive letter and colon, so "E:\" and "E:" both become "E:", and each path
// below is appended straight after it.
StickWriter::StickWriter(StickGuard& guard, const CString& volume, StepEnded stepEnded)
    : m_guard(guard), m_volume(volume.Left(2)), m_stepEnded(std::move(stepEnded))
{
    VolumePlace place;
    // When the letter answers no place, m_pinned stays unset and Pinned passes null to the guard.
    if (QueryVolumePlace(m_volume, place))
        m_pinned = place;
}

StickWriter::StickWriter(StickGuard& guard, const CString& volume, const VolumePlace& place, StepEnded stepEnded)
    : m_guard(guard), m_volume(volume.Left(2)), m_stepEnded(std::move(stepEnded)), m_pinned(place)
{
}

const VolumePlace* StickWriter::Pinned() const
{
    return m_pinned ? &*m_pinned : nullptr;
}

bool StickWriter::Confirm()
{
    // A refusal is for good: the guard answers every later call with it, without a new reading.
    return !m_guard.HasRefused() && m_guard.ConfirmVolume(m_volume, Pinned()).has_value();
}

void StickWriter::Ended(const wchar_t* step)
{
    if (m_stepEnded)
        m_stepEnded(step);
}

std::optional<ConfirmedVolume> StickWriter::ConfirmForTool()
{
    if (m_guard.HasRefused())
        return std::nullopt;
    return m_guard.ConfirmVolume(m_volume, Pinned());
}

bool StickWriter::MakeFolders(const CString& folder)
{
    // From the root down, so that each folder is made on a volume confirmed just before.
    for (int separator = folder.Find(L'\\', 1); ; separator = folder.Find(L'\\', separator + 1)) {
        // Example: the folder "\boot\grub" on "E:". The search from index 1 skips the leading
        // backslash and finds 5, giving "E:\boot". The next search finds none, giving
        // "E:\boot\grub", and the loop returns true.
        const CString path = m_volume + (separator < 0 ? folder : folder.Left(separator));
        if (!::PathIsDirectoryW(path)) {
            if (!Confirm())
                return false;
            const bool made = ::CreateDirectoryW(path, nullptr) != FALSE;
            // The step is reported whether or not the folder was made.
            Ended(L"folder");
            if (!made)
                return false;
        }
        if (separator < 0)
            return true;
    }
}

bool StickWriter::WriteFile(const CString& path, const FileWrite& write)
{
    const int separator = path.ReverseFind(L'\\');
    // A path directly under the root, such as "\bcd", has its separator at 0 and needs no folders.
    if (separator > 0 && !MakeFolders(path.Left(separator)))
        return false;
    if (!Confirm())
        return false;
    const bool written = write(m_volume + path) != FALSE;
    Ended(L"file");
    return written;
}

bool StickWriter::CopyFile(const CString& source, const CString& path, BOOL failIfExists)
{
    return WriteFile(path, [&](const CString& target) {
        return CopyFileToPath(source, target, failIfExists) == kTransferDone ? TRUE : FALSE;
    });
}

bool StickWriter::SetAttributes(const CString& path, DWORD attributes)
{
    if (!Confirm())
        return false;
    const bool set = ::SetFileAttributesW(m_volume + path, attributes) != FALSE;
    Ended(L"attributes");
    return set;
}

bool StickWriter::Delete(const CString& path)
{
    if (!Confirm())
        return false;
    const bool deleted = DeleteFileForce(m_volume + path) != FALSE;
    Ended(L"deletion");
    return deleted;
}

bool StickWriter::DeleteTree(const CString& path)
{
    if (!Confirm())
        return false;
    const CString target = m_volume + path;
    // The boot folders are read-only, and a read-only folder is not removed.
    ::SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    const bool deleted =
        (::PathIsDirectoryW(target) ? DeleteDirectoryTree(target) : DeleteFileForce(target)) != FALSE;
    Ended(L"deletion");
    return deleted;
}

bool StickWriter::Label(const CString& label)
{
    if (!Confirm())
        return false;
    const bool labelled = Storage().SetVolumeLabel(m_volume + L"\\", label) != FALSE;
    Ended(L"label");
    return labelled;
}

bool StickWriter::CopyBootFiles(const CString& tools, const StickBootFile* files, size_t count, BOOL failIfExists)
{
    bool all = true;
    // CopyFile is called before "&& all", so a failure does not skip the remaining files; the
    // result is false if any copy failed.
    for (size_t i = 0; i < count; ++i)
        all = CopyFile(tools + files[i].source, files[i].target, failIfExists) && all;
    return all;
}

bool StickWriter::WriteMarker()
{
    if (!Confirm())
        return false;
    const bool written = WriteMarkerFileInto(m_volume) != FALSE;
    Ended(L"marker");
    return written;
}
