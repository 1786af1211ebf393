// The PE entry pairs in a BCD store: a RAM-disk options entry and a loader entry booting the
// PE image from it. Every step after the two deletions must succeed, or the entry is left
// unfinished and never becomes the default.
#include "app/util/FileUtil.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "disk/BootEntryTools.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"

namespace {
// Everything WriteEntryPair needs to write one loader entry and its RAM-disk options entry into a
// store.
struct EntryPair {
    CString store;        // S
    CString loaderId;     // L
    CString optionsId;    // R
    CString title;        // T
    CString imageDrive;   // D
    CString imageFolder;  // F
    CString imageFile;    // I
    bool gpt = false;
    bool setTimeout = false;
    bool makeDefault = false;
    bool rollbackCopy = false;
};

CString StorePath(const CString& root, int partitionStyle)
{
    // A partition style of 1 uses the EFI store, and any other value uses the \Boot store.
    return root + (partitionStyle == 1 ? L"\\EFI\\Microsoft\\Boot\\BCD" : L"\\Boot\\BCD");
}

// The store is copied before it is edited, except the legacy systems' store on MBR, which is
// the private copy that the boot.ini entry placed.
bool StoreCopiesWanted(int partitionStyle)
{
    return partitionStyle == 1 || !theApp.m_bLegacyOs;
}

// "\F" with the folder, or nothing for an image at the root of its drive.
CString FolderPart(const CString& folder)
{
    // For example, "PE" gives "\PE", so the paths below never get a doubled backslash.
    return folder.IsEmpty() ? CString() : L"\\" + folder;
}

BOOL WriteEntryPair(const EntryPair& pair)
{
    const CString prefix = L" /store " + pair.store;
    // For example, drive "D:", folder "PE" and file "x.wim" give "ramdisk=[D:]\PE\x.wim," followed
    // by the options identifier, quoted as a whole if it contains a blank.
    const CString imageDevice = QuoteIfBlank(L"ramdisk=[" + pair.imageDrive + L"]" + FolderPart(pair.imageFolder) +
                                             L"\\" + pair.imageFile + L"," + pair.optionsId);
    // Either identifier may be missing; deleting it fails then, which is expected.
    g_MyLog.Log(1, L"The PE entry %s in %s is made anew: an older one is deleted first (a delete fails when there "
                   L"is none)", pair.loaderId.GetString(), pair.store.GetString());
    RunBcdEdit(prefix + L" /delete " + pair.loaderId);
    RunBcdEdit(prefix + L" /delete " + pair.optionsId);

    // At most 13 steps are used: 11 always, plus the GPT path and the timeout.
    CString steps[14];
    int count = 0;
    // The options entry is created first, because the loader's device string names it.
    steps[count++] = prefix + L" /create " + pair.optionsId + L" /d \"" + pair.title + L"\" /device";
    steps[count++] = prefix + L" /set " + pair.optionsId + L" ramdisksdidevice partition=" + pair.imageDrive;
    steps[count++] = prefix + L" /set " + pair.optionsId + L" ramdisksdipath " +
                     QuoteIfBlank(FolderPart(pair.imageFolder) + L"\\boot.sdi");
    steps[count++] = prefix + L" /create " + pair.loaderId + L" /d \"" + pair.title + L"\" /application OSLOADER";
    steps[count++] = prefix + L" /set " + pair.loaderId + L" device " + imageDevice;
    if (pair.gpt)
        steps[count++] = prefix + L" /set " + pair.loaderId + L" path \\windows\\system32\\boot\\winload.efi";
    steps[count++] = prefix + L" /set " + pair.loaderId + L" osdevice " + imageDevice;
    steps[count++] = prefix + L" /set " + pair.loaderId + L" systemroot \\windows";
    steps[count++] = prefix + L" /set " + pair.loaderId + L" detecthal yes";
    steps[count++] = prefix + L" /set " + pair.loaderId + L" nx optin";
    steps[count++] = prefix + L" /set " + pair.loaderId + L" winpe yes";
    steps[count++] = prefix + L" /displayorder " + pair.loaderId + L"  /addlast";
    if (pair.setTimeout)
        steps[count++] = prefix + L" /timeout " + QuoteIfBlank(theApp.m_strBootTimeout);
    // The first failing step stops the run, and the steps before it stay in the store.
    for (int i = 0; i < count; ++i) {
        if (RunBcdEdit(steps[i]) != 0) {
            g_MyLog.Log(1, L"The PE entry %s in %s is not complete: the bcdedit call above failed",
                        pair.loaderId.GetString(), pair.store.GetString());
            return FALSE;
        }
    }
    if (!pair.makeDefault)
        return TRUE;
    // The rollback copy is made just before the default changes, so it holds the store with the
    // new entry in it.
    if (pair.rollbackCopy)
        CopyFileToPath(pair.store, pair.store + L"_rollback", TRUE);
    if (RunBcdEdit(prefix + L" /default " + pair.loaderId) != 0) {
        g_MyLog.Log(1, L"The PE entry %s could not be made the default of %s", pair.loaderId.GetString(),
                    pair.store.GetString());
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// Copies boot.sdi next to the PE image and, on Windows 7 with WOW64 and GPT, replaces the EFI boot
// manager files before writing the main entry pair.
BOOL CDiskManager::AddBcdEntry(const CString& root, int partitionStyle, int notDefault)
{
    if (!HasPeImagePath())
        return FALSE;
    const CString imageFolder = JoinDriveFolder(g_PeImageDrive, g_PeImageFolder);
    CopyFileToPath(ToolPath(L"boot.sdi"), imageFolder + L"\\boot.sdi", TRUE);
    if (partitionStyle == 1 && theApp.m_bIsWow64 && theApp.m_strCurrentOs == L"WIN7") {
        // Windows 7's own EFI boot manager cannot start the RAM disk; the tools folder's can.
        CopyFileToPath(ToolPath(L"bootmgfw.efi"), root + L"\\EFI\\Boot\\bootx64.efi", FALSE);
        CopyFileToPath(ToolPath(L"bootmgfw.efi"), root + L"\\EFI\\Microsoft\\Boot\\bootmgfw.efi", FALSE);
        CopyFileToPath(ToolPath(L"bootmgfw.efi.mui"), root + L"\\EFI\\Microsoft\\Boot\\zh-CN\\bootmgfw.efi.mui", FALSE);
    }
    EntryPair pair;
    pair.store = StorePath(root, partitionStyle);
    // A time-stamped copy of the store is made before any edit.
    if (StoreCopiesWanted(partitionStyle))
        CopyFileToPath(pair.store, pair.store + StoreCopyStamp(), TRUE);
    pair.loaderId = kMainLoaderId;
    pair.optionsId = kMainOptionsId;
    pair.title = theApp.m_strPeboottitle;
    pair.imageDrive = g_PeImageDrive;
    pair.imageFolder = g_PeImageFolder;
    pair.imageFile = g_PeImageFile;
    pair.gpt = partitionStyle == 1;
    pair.setTimeout = true;
    // Any non-zero notDefault leaves the current default as it is.
    pair.makeDefault = notDefault == 0;
    pair.rollbackCopy = StoreCopiesWanted(partitionStyle);
    return WriteEntryPair(pair);
}

// The image is expected in the "boot" folder on the system partition's drive, so that partition
// needs a valid index and a drive letter.
BOOL CDiskManager::AddBackupBcdEntry(const CString& root, int partitionStyle, int notDefault, int localPe)
{
    const int system = theApp.m_nSystemPartition;
    if (!HasPeImagePath() || system < 0 || system >= m_arrPartitions.GetSize() ||
        m_arrPartitions[system].driveLetter.IsEmpty())
        return FALSE;
    EntryPair pair;
    pair.imageDrive = m_arrPartitions[system].driveLetter;
    pair.imageFolder = L"boot";
    pair.imageFile = g_PeImageFile;
    CopyFileToPath(ToolPath(L"boot.sdi"), pair.imageDrive + L"\\boot\\boot.sdi", TRUE);
    pair.store = StorePath(root, partitionStyle);
    if (StoreCopiesWanted(partitionStyle))
        CopyFileToPath(pair.store, pair.store + StoreCopyStamp(), TRUE);
    // With localPe, the entry takes the main identifiers, the plain title and the timeout;
    // otherwise it takes the backup identifiers and a title with a suffix, so both pairs can exist
    // side by side.
    pair.loaderId = localPe ? kMainLoaderId : kBackupLoaderId;
    pair.optionsId = localPe ? kMainOptionsId : kBackupOptionsId;
    pair.title = localPe ? theApp.m_strPeboottitle : theApp.m_strPeboottitle + L"备用启动项";
    pair.gpt = partitionStyle == 1;
    pair.setTimeout = localPe != 0;
    pair.makeDefault = notDefault == 0;
    // The backup entry never makes a rollback copy, even when it becomes the default.
    pair.rollbackCopy = false;
    return WriteEntryPair(pair);
}

void CDiskManager::RemoveBcdEntries(const CString& root, int partitionStyle)
{
    // Only the main pair is deleted, and failures are ignored, as when either entry is absent.
    const CString prefix = L" /store " + StorePath(root, partitionStyle);
    RunBcdEdit(prefix + L" /delete " + kMainLoaderId);
    RunBcdEdit(prefix + L" /delete " + kMainOptionsId);
}
