// The fast mode: no UD area. The EFI partition at the end of the stick takes everything that
// boots (grub4dos's files released from the UD pack, its menu, the Windows boot manager, the PE
// images with their stores, the add-on pack), an NTFS data partition aligned to 1 MB takes the
// rest, and the MBR gets grub4dos boot code that loads grldr. With two partitions made in this
// order, the data partition is partition 2.
#include "app/VarnixApp.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/FastLayout.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickSizes.h"
#include "usbmaker/UsbMaker.h"

namespace {
// Copied after the PE images, none over a file already there.
const StickBootFile kFastBootFiles[] = {
    {L"wgl4_boot.ttf", L"\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\Boot\\Fonts\\chs_boot.ttf"},
    {L"wgl4_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgr.exe.mui", L"\\Boot\\zh-CN\\bootmgr.exe.mui"},
    {L"bootmgfw.efi", L"\\EFI\\Boot\\bootx64.efi"},
    {L"bootmgfw.efi.mui", L"\\EFI\\Boot\\zh-CN\\bootx64.efi.mui"},
    {L"boot.sdi", L"\\boot\\boot.sdi"},
    {L"bootmhr", L"\\boot\\bootmhr"},
    {L"bootm7r", L"\\boot\\bootm7r"},
    {L"MENU.LST", L"\\boot\\grub\\MENU.LST"},
};
}  // namespace

BOOL CUsbMaker::MakeFast()
{
    CVarnixApp& app = theApp;
    if (!CanLayOutStick())
        return FALSE;
    StickGuard& guard = *m_pStickGuard;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    const CString fbinst = tools + L"fbinst.exe", gdisk = tools + L"GDisk.exe", bootice = tools + L"bootice.exe";
    const int efiMb =
        FastEfiSizeMb(RecordSizeMb(app.m_arrPeRecords[4]), RecordSizeMb(app.m_arrPeRecords[0]),
                      RecordSizeMb(app.m_arrPeRecords[app.m_nUsbPeIndex]), RecordSizeMb(app.m_pesoft));
    DiskToolStep step = MakeToolStep();

    const ToolRunOutcome deleted = WipeStickForMaking(step, tools);
    if (!deleted.ran || deleted.exitCode != 0)
        return FALSE;
    step.Pause();
    if (!CreateEfiPartition(step, gdisk, efiMb))
        return FALSE;
    StickWriter efi = StickOnVolume(m_strStickLetter);
    if (!ReleaseUdPackFiles(step, fbinst, efi))
        return FALSE;

    CopyPeImagesToEfiPartition(efi);
    ShowDebugNote(L"复制PE文件完成");
    // A plain file here, under its own lower-case name.
    CopyFileWithProgress(app.m_pesoft, efi, L"\\BOOT\\IMGS\\" + app.m_strUsbImageName);
    ShowDebugNote(L"复制PE增强软件完成");
    SetUpperStatus(L"正在写入U盘引导文件 . . .");
    efi.CopyBootFiles(tools, kFastBootFiles, sizeof kFastBootFiles / sizeof kFastBootFiles[0], TRUE);
    MarkStickBootFolders(efi);
    if (efi.HasRefused())
        return FALSE;
    ShowDebugNote(L"写入引导文件完成");
    step.Pause();

    // The data partition, the partition table and the MBR's boot code: a stick on which one of
    // them failed would not boot, so the mode ends there.
    if (!step.RunOnStick(StepForm(L"正在创建数据分区，请稍候 . . .", L"gdisk创建数据分区返回代码为:%d,命令行为:\r\n"), guard,
                         gdisk, GDiskCreateAlignedDataArguments)
             .Done() ||
        !step.RunOnStick(StepForm(L"正在理顺分区，请稍候 . . .", L"bootice理顺分区返回代码为:%d,命令行为:\r\n"), guard, bootice,
                         [](const ConfirmedStick& stick) { return BooticeFirstPartitionArguments(stick, 0); })
             .Done() ||
        !step.RunOnStick(StepForm(L"正在执行bootice激活数据分区，请稍候 . . .", L"bootice激活数据分区返回代码为:%d,命令行为:\r\n"),
                         guard, bootice, BooticeActivateArguments)
             .Done() ||
        !step.RunOnStick(StepForm(L"写入分区引导，请稍候 . . .", L"bootice写入grldr引导返回代码为:%d,命令行为:\r\n"), guard,
                         bootice, BooticeGrubMbrArguments)
             .Done())
        return FALSE;

    if (!FindDataPartitionLetter(2))
        return FALSE;
    if (!LabelDataPartition())
        return FALSE;
    RunTool(m_toolRunner, fbinst, FbinstUsbRestartArguments());
    SetUpperStatus(L"恭喜,启动U盘制作成功");
    return TRUE;
}
