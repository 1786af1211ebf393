// The steps that the modes which partition the stick themselves (compatible and fast) share:
// the letter of the new EFI partition, the PE images with their stores, the marks of the boot
// folders, the files released from the UD pack, and the data partition's letter and label.
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "disk/Storage.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

// Laying out needs the guard, at least five PE records (records 0 to 2 hold PE images and record 4
// the UD pack), and a USB PE index inside the record array.
bool CUsbMaker::CanLayOutStick() const
{
    const CVarnixApp& app = theApp;
    return m_pStickGuard && app.m_arrPeRecords.GetSize() >= 5 && app.m_nUsbPeIndex >= 0 &&
           app.m_nUsbPeIndex < app.m_arrPeRecords.GetSize();
}

BOOL CUsbMaker::CreateEfiPartition(DiskToolStep& step, const CString& gdisk, int sizeMb)
{
    const ToolRunOutcome created =
        step.RunOnStick(StepForm(L"正在创建UEFI分区，请稍候 . . .", L"gdisk创建efi分区返回代码为:%d,命令行为:\r\n"),
                        *m_pStickGuard, gdisk,
                        [sizeMb](const ConfirmedStick& stick) { return GDiskCreateEfiArguments(stick, sizeMb); });
    // The EFI partition's letter is looked up only when the gdisk run reports done, and both must
    // succeed for TRUE.
    return created.Done() && FindEfiPartitionLetter();
}

BOOL CUsbMaker::FindEfiPartitionLetter()
{
    CString key, letter;
    // The key pairs the disk number with partition 1; for example, disk 3 gives "3:1". A found
    // letter replaces m_strStickLetter.
    key.Format(L"%d:1", m_nDiskNumber.load());
    if (!m_usbDiskManager.FindLetterByKey(key, letter, TRUE)) {
        ShowDebugNote(L"初始化后未找到盘符,制作失败");
        return FALSE;
    }
    m_strStickLetter = letter;
    CString text;
    text.Format(L"查找盘符返回结果:%s", letter.GetString());
    ShowDebugNote(text);
    return TRUE;
}

void CUsbMaker::CopyPeImagesToEfiPartition(StickWriter& efi)
{
    CVarnixApp& app = theApp;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    // Records are tried in order 0, 1, 2 while the writer has not refused. A record whose image
    // fails to copy is skipped, and the next one is tried.
    for (int record = 0; record <= 2 && !efi.HasRefused(); ++record) {
        COnlinefileinfo& pe = app.m_arrPeRecords[record];
        if (!CopyFileWithProgress(pe, efi, L"\\boot\\" + pe.fileName))
            continue;
        const PeBootStores stores = PeBootStoresOf(record);
        efi.CopyFile(tools + stores.biosStore, L"\\boot\\" + CString(stores.biosTarget), TRUE);
        // Record 0 has no EFI store, so it only gets its MD5 key file and the loop goes on. The
        // first of records 1 or 2 whose image copied supplies the EFI store and ends the loop.
        if (record == 0) {
            efi.WriteFile(L"\\boot\\" + app.m_strOemPrefix + L"pe.key", [&pe](const CString& keyFile) {
                WriteFileMd5ToKeyFile(pe, keyFile);
                return TRUE;
            });
            continue;
        }
        efi.CopyFile(tools + stores.efiStore, L"\\efi\\microsoft\\boot\\bcd", TRUE);
        break;
    }
}

void CUsbMaker::MarkStickBootFolders(StickWriter& stick)
{
    // Hidden and read-only, so that the user's own tidying leaves the boot files alone.
    const DWORD hiddenSystem = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    stick.SetAttributes(L"\\boot", hiddenSystem);
    stick.SetAttributes(L"\\efi", hiddenSystem);
    stick.WriteMarker();
}

BOOL CUsbMaker::ReleaseUdPackFiles(DiskToolStep& step, const CString& fbinst, StickWriter& stick)
{
    struct Release {
        const wchar_t* status;
        const wchar_t* pattern;
        const wchar_t* debugFormat;
    };
    const Release releases[] = {
        {L"正在释放UD文件...", L"boot/*", L"释放UD文件返回代码为:%d,命令行为:\r\n"},
        {L"正在释放引导文件...", L"grldr", L"释放引导文件返回代码为:%d,命令行为:\r\n"},
    };
    // Record 4 is the UD pack that both releases extract from.
    const CString pack = GetLocalFilePath(theApp.m_arrPeRecords[4]);
    for (const Release& release : releases) {
        // The files land on the stick's volume: it must still be the agreed stick's.
        const std::optional<ConfirmedVolume> volume = stick.ConfirmForTool();
        if (!volume)
            return FALSE;
        const ToolRunOutcome outcome =
            step.Run(StepForm(release.status, release.debugFormat, kNoPause), fbinst,
                     FbinstExtractArguments(pack, release.pattern, volume->Letter()), m_pStickGuard.get());
        // Without grub4dos's files the stick cannot boot by BIOS.
        if (outcome.exitCode != 0)
            return FALSE;
        // The step form asked for kNoPause, so the pause comes only here, after a zero exit.
        step.Pause();
    }
    return TRUE;
}

BOOL CUsbMaker::FindDataPartitionLetter(int partitionNumber)
{
    SetUpperStatus(L"正在检测数据分区，请稍候 . . .");
    int disk = m_nDiskNumber;
    int count = 0;
    CString letter;
    m_usbDiskManager.GetDiskLetter(disk, count, letter);
    CString text;
    // A disk with no letter fails. With exactly one letter, that letter is taken whatever
    // partition it belongs to.
    if (count == 0) {
        ShowDebugNote(L"没找到目标分区,制作失败");
        return FALSE;
    }
    if (count > 1) {
        CString key;
        key.Format(L"%d:%d", m_nDiskNumber.load(), partitionNumber);
        // With several letters, the one keyed by disk and partitionNumber is used; for example,
        // disk 3 and partition 2 give "3:2".
        if (!m_usbDiskManager.FindLetterByKey(key, letter, FALSE)) {
            ShowDebugNote(L"没找到编号为2的分区,制作失败");
            return FALSE;
        }
        text.Format(L"查找到分区编号2的盘符为:%s", letter.GetString());
    } else {
        text.Format(L"只查找到一个分区,盘符为:%s", letter.GetString());
    }
    m_strStickLetter = letter;
    ShowDebugNote(text);
    return TRUE;
}

BOOL CUsbMaker::LabelDataPartition()
{
    const CVarnixApp& app = theApp;
    SetUpperStatus(L"正在设置卷标，请稍候 . . .");
    // A legacy OS gets the short label, and any other OS gets the normal one.
    const CString& label = app.m_bLegacyOs ? app.m_strUsblableshort : app.m_strUsblablenormal;
    // A letter that is no longer the stick's is not labelled.
    if (!m_pStickGuard)
        return FALSE;
    // The label is set through a StickWriter on the letter found earlier. If that writer has
    // refused by the end of Label, the step fails.
    StickWriter dataPartition = StickOnVolume(m_strStickLetter);
    dataPartition.Label(label);
    if (dataPartition.HasRefused())
        return FALSE;
    CString text;
    text.Format(L"设置卷标%s", label.GetString());
    ShowDebugNote(text);
    return TRUE;
}
