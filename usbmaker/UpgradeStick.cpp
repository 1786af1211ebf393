// "无损升级": the boot files of a stick that an earlier making left are renewed while its data
// partition keeps every file. Only the EFI partition is formatted and filled again; a stick with
// a UD area (compatible) gets its UD area made anew, one without (fast) gets grub4dos released
// into the EFI partition and its MBR boot code written again. A stick that does not look as a
// making leaves it is refused before anything on it is formatted, and nothing on the EFI
// partition that this program did not write is formatted away.
#include "app/VarnixApp.h"
#include "app/sysinfo/MbrSector.h"
#include "app/util/FileUtil.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/EfiPartitionOfAMaking.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/FbinstInfoText.h"
#include "usbmaker/HalfUpgradedStick.h"
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickSizes.h"
#include "usbmaker/UpgradeChecks.h"
#include "usbmaker/UsbMaker.h"

BOOL CUsbMaker::UpgradeStick()
{
    CVarnixApp& app = theApp;
    m_bUpgradeBegun = false;
    m_bDataPartitionHidden = false;
    m_bUdAreaTooSmall = false;
    m_arrKeptOnEfi.clear();
    m_arrStoppedForOnEfi.clear();
    SetUpperStatus(L"开始升级启动U盘，请稍候 . . .");
    const int disk = m_nDiskNumber;
    if (m_usbDiskManager.IsFixedMediaDisk(disk)) {
        ShowDebugNote(L"不支持移动硬盘,升级失败");
        return FALSE;
    }
    if (!CanLayOutStick())
        return FALSE;
    StickGuard& guard = *m_pStickGuard;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    const CString fbinst = tools + L"fbinst.exe", bootice = tools + L"bootice.exe";
    const double addOnMb = RecordSizeMb(app.m_pesoft);
    // The PE of record 0 goes into the UD area as an ISO, as the making put it there.
    const UpgradeSizes sizes =
        UpgradeSizesOf(RecordSizeMb(app.m_arrPeRecords[4]), RecordSizeMb(app.m_arrPeRecords[0]),
                       RecordSizeMb(app.m_arrPeRecords[app.m_nUsbPeIndex]), addOnMb);
    CString text;
    text.Format(L"开始升级启动U盘,目标磁盘%d", disk);
    ShowDebugNote(text);

    // The table first, before any tool: whatever stops the job from here on, its box must know
    // whether an earlier upgrade left the data partition hidden.
    const bool leftHalfUpgraded = IsLeftHalfUpgraded(disk);
    if (leftHalfUpgraded) {
        m_bUpgradeBegun = true;
        m_bDataPartitionHidden = true;
    }
    // A stick re-attached in the middle of an earlier upgrade, or one whose put-back was not
    // followed by a re-attach, numbers its partitions by an older table: seen afresh, they are
    // numbered in entry order again. Nothing below depends on it: partitions are found by place.
    RunTool(m_toolRunner, fbinst, FbinstUsbRestartArguments());
    DiskToolStep step = MakeToolStep();
    step.Pause();
    unsigned int udDataMb = 0;
    const bool hasUdArea = FbinstQueryUdSize(fbinst, &udDataMb) == kUdSizeFound;
    if (guard.HasRefused())
        return FALSE;
    // The user's files come back in sight before anything else is asked of the stick.
    if (leftHalfUpgraded && (!BringBackDataPartition(step, tools) || guard.HasRefused()))
        return FALSE;
    if (hasUdArea && UdAreaTooSmall(udDataMb, sizes.requiredUdMb)) {
        m_bUdAreaTooSmall = true;
        return FALSE;
    }
    BYTE mbr[512] = {};
    if (!ReadMbrSector(disk, mbr)) {
        ShowDebugNote(L"获取MBR失败,无法升级");
        return FALSE;
    }
    const UpgradeMbrVerdict verdict = CheckUpgradeMbr(mbr, hasUdArea, RequiredEfiMb(sizes, hasUdArea, addOnMb));
    if (verdict != kUpgradeMbrFits) {
        ShowDebugNote(UpgradeMbrRefusalText(verdict));
        return FALSE;
    }
    // The new UD area takes the place of the old one, in front of the data partition.
    if (hasUdArea && !UdAreaRebuildFits(GetFirstPartitionOffsetMB(mbr), sizes.requiredUdMb)) {
        m_bUdAreaTooSmall = true;
        return FALSE;
    }
    // In the order a making leaves: the data partition in entry 0, the EFI partition in entry 1.
    const VolumePlace dataPlace = PlaceOfEntry(disk, mbr, 0), efiPlace = PlaceOfEntry(disk, mbr, 1);
    CString dataLetter = LetterOfVolumeAt(dataPlace);
    if (dataLetter.IsEmpty()) {
        ShowDebugNote(L"未找到第一个可见分区,升级失败");
        return FALSE;
    }

    // Taken while the data partition is still in sight: a real image takes seconds.
    const CString peKeyDigest = PeKeyDigest();

    // A stick shows only its first entry on most Windows: bootice puts the EFI partition there
    // for the time of the upgrade, under the stick's one letter. From then until the data
    // partition is back in front, m_bDataPartitionHidden says so to whatever box ends the job.
    CString efiLetter = LetterOfVolumeAt(efiPlace);
    // Until the data partition is back in front, a failure puts it there (once more, when that
    // was what failed), so that the user sees it; the user hears when it stayed behind.
    auto fail = [&]() { return PutDataPartitionBackAfterFailure(step, bootice); };
    if (efiLetter.IsEmpty()) {
        // From here on the stick is written to: a FALSE is a failed upgrade, not a refused one.
        m_bUpgradeBegun = true;
        const ToolRunOutcome shown = step.RunOnStick(
            StepForm(L"正在执行bootice显示隐藏分区，请稍候 . . .", L"bootice显示隐藏分区返回代码为:%d,命令行为:\r\n"), guard,
            bootice, [](const ConfirmedStick& stick) { return BooticeFirstPartitionArguments(stick, 1); });
        // A bootice that outlived its wait, or was left at work by a close, may still swap the entries.
        if (shown.ran && (shown.Done() || shown.exitCode == STILL_ACTIVE))
            m_bDataPartitionHidden = true;
        if (!shown.Done())
            return fail();
        efiLetter = LetterOfVolumeAt(efiPlace);
        if (efiLetter.IsEmpty()) {
            ShowDebugNote(L"未找到EFI分区的盘符,升级失败");
            return fail();
        }
    }
    // Only the EFI partition a making left is formatted, and only when nothing of anybody else's
    // is on it: the second partition of any other stick may hold the user's files.
    const EfiPartitionLook look = LookAtEfiPartition(efiLetter, EntryType(mbr, 1), hasUdArea || leftHalfUpgraded);
    if (look.verdict == kEfiPartitionNotOurs) {
        ShowDebugNote(IsEfiVolume(efiLetter) ? L"EFI分区不是本软件制作的,无法升级" : L"第二个分区不是EFI分区,无法升级");
        fail();
        m_bUpgradeBegun = false;
        return FALSE;
    }
    if (look.verdict == kEfiPartitionOthersNotFat32) {
        m_arrStoppedForOnEfi = look.others;
        return fail();
    }
    m_bUpgradeBegun = true;
    StickWriter efi = StickOnVolume(efiLetter, efiPlace);
    if (look.verdict == kEfiPartitionFormat) {
        // An EFI partition that was not formatted still holds the old files, which the copies
        // below do not overwrite: that would be no upgrade.
        if (!FormatVolume(guard, efiLetter, efiPlace, L"FAT32", L"EFI", m_toolRunner))
            return fail();
    } else {
        // What a user or Windows put there stays where it is; only the making's own entries go.
        // The marker stays until it is written anew, so that a stop in between still finds it.
        for (const CString& own : look.ours) {
            if (own.CompareNoCase(kStickMarkerFileName) != 0 && !efi.DeleteTree(L"\\" + own))
                return fail();
        }
        m_arrKeptOnEfi = look.others;
    }
    if (!MarkEfiPartitionOfAMaking(efi, peKeyDigest))
        return fail();
    if (!hasUdArea) {
        if (!ReleaseUdPackFiles(step, fbinst, efi))
            return fail();
        efi.CopyFile(tools + L"MENU.LST", L"\\boot\\grub\\MENU.LST", TRUE);
    }
    CopyPeImagesToEfiPartition(efi);
    ShowDebugNote(L"复制PE文件完成");
    PlaceCompatibleBootFiles(tools, efi);
    ShowDebugNote(L"写入EFI引导文件完成");
    // Labelling and the boot code need the data partition in front again.
    if (m_bDataPartitionHidden) {
        if (!PutPartitionsInDiskOrder(step, bootice).Done())
            return fail();
        m_bDataPartitionHidden = false;
    }
    if (guard.HasRefused())
        return FALSE;

    if (hasUdArea) {
        // A UD area that could not be made again, or lacks a file, does not boot the new files.
        const ToolRunOutcome rebuilt = RebuildUdArea(step, fbinst, RebuiltUdExtendedMb(sizes.requiredUdMb));
        if (!rebuilt.Done() || !WriteUdAreaFiles(fbinst))
            return FALSE;
    }
    dataLetter = LetterOfVolumeAt(dataPlace);
    if (dataLetter.IsEmpty()) {
        ShowDebugNote(L"初始化后未找到盘符,制作失败");
        return FALSE;
    }
    text.Format(L"查找盘符返回结果:%s", dataLetter.GetString());
    ShowDebugNote(text);
    if (!hasUdArea &&
        !step.RunOnStick(StepForm(L"写入分区引导，请稍候 . . .", L"bootice写入grldr引导返回代码为:%d,命令行为:\r\n"), guard,
                         bootice, BooticeGrubMbrArguments)
             .Done())
        return FALSE;
    m_strStickLetter = dataLetter;
    if (!LabelDataPartition())
        return FALSE;
    RunTool(m_toolRunner, fbinst, FbinstUsbRestartArguments());
    SetUpperStatus(L"恭喜,启动U盘升级成功");
    return TRUE;
}

BOOL CUsbMaker::PutDataPartitionBackAfterFailure(DiskToolStep& step, const CString& bootice)
{
    if (m_bDataPartitionHidden && PutPartitionsInDiskOrder(step, bootice).Done())
        m_bDataPartitionHidden = false;
    return FALSE;
}
