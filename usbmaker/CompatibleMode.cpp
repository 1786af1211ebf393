// The compatible mode: a UD area at the front of the stick (grub4dos menu, UD pack and two PE
// ISOs), an NTFS data partition after it, and an EFI partition at the end that holds the Windows
// boot manager, the PE images and their stores. The order of the steps is what the partition
// numbers of the two letter lookups rest on.
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "app/util/PathUtil.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/CompatibleLayout.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/PecmdArguments.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickSizes.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/VerificationPaths.h"

BOOL CUsbMaker::MakeCompatible()
{
    CVarnixApp& app = theApp;
    if (!CanLayOutStick())
        return FALSE;
    StickGuard& guard = *m_pStickGuard;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    const CString fbinst = tools + L"fbinst.exe", gdisk = tools + L"GDisk.exe", bootice = tools + L"bootice.exe",
                  pecmd = tools + L"PECMD.exe";
    const CompatibleLayout layout =
        CompatibleLayoutOf(RecordSizeMb(app.m_arrPeRecords[4]), RecordSizeMb(app.m_arrPeRecords[0]),
                           RecordSizeMb(app.m_arrPeRecords[app.m_nUsbPeIndex]), RecordSizeMb(app.m_pesoft));
    DiskToolStep step = MakeToolStep();

    const ToolRunOutcome deleted = WipeStickForMaking(step, tools);
    if (!deleted.ran || deleted.exitCode != 0)
        return FALSE;

    if (!CreateEfiPartition(step, gdisk, layout.efiMb))
        return FALSE;
    StickWriter efi = StickOnVolume(m_strStickLetter);

    CopyPeImagesToEfiPartition(efi);
    if (efi.HasRefused())
        return FALSE;
    ShowDebugNote(L"复制PE文件完成");
    ShowDebugNote(L"复制PE增强软件完成");
    SetUpperStatus(L"正在写入EFI引导文件 . . .");
    PlaceCompatibleBootFiles(tools, efi);
    if (efi.HasRefused())
        return FALSE;
    ShowDebugNote(L"写入EFI引导文件完成");

    // Each of these lays out the partitions, the UD area or what boots from it: a stick on which
    // one failed would not boot, so the mode ends there.
    if (!step.RunOnStick(StepForm(L"正在创建UD分区，请稍候 . . .", L"gdisk创建UD分区返回代码为:%d,命令行为:\r\n"), guard,
                         gdisk, [&](const ConfirmedStick& stick) { return GDiskCreateReserveArguments(stick, layout.udMb); })
             .Done() ||
        !step.RunOnStick(StepForm(L"正在创建数据分区，请稍候 . . .", L"gdisk创建数据分区返回代码为:%d,命令行为:\r\n"), guard,
                         gdisk, GDiskCreateDataArguments)
             .Done() ||
        !step.RunOnStick(StepForm(L"正在删除预留的UD分区，请稍候 . . .", L"gdisk删除预留的UD分返回代码为:%d,命令行为:\r\n"),
                         guard, gdisk, GDiskDeleteFirstArguments)
             .Done() ||
        !PutPartitionsInDiskOrder(step, bootice).Done() ||
        !step.RunOnStick(StepForm(L"正在执行bootice激活数据分区，请稍候 . . .", L"bootice激活数据分区返回代码为:%d,命令行为:\r\n"),
                         guard, bootice, BooticeActivateArguments)
             .Done() ||
        !step.RunOnStick(StepForm(L"正在执行pecmd理顺分区，请稍候 . . .", L"pecmd理顺分区返回代码为:%d,命令行为:\r\n"), guard,
                         pecmd, PecmdSwapPartitionsArguments)
             .Done() ||
        !RebuildUdArea(step, fbinst, layout.udExtendedMb).Done() || !WriteUdAreaFiles(fbinst))
        return FALSE;

    // The UD area's room was partition 1: the data partition is the third one made.
    if (!FindDataPartitionLetter(3))
        return FALSE;
    if (!LabelDataPartition())
        return FALSE;
    RunTool(m_toolRunner, fbinst, FbinstUsbRestartArguments());
    SetUpperStatus(L"恭喜,启动U盘制作成功");
    return TRUE;
}

BOOL CUsbMaker::WriteUdAreaFiles(const CString& fbinst)
{
    CVarnixApp& app = theApp;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    // Nothing more goes to a stick that did not take a file: a UD area without its pack or its
    // menu cannot boot.
    if (!WriteUdFile(fbinst, GetLocalFilePath(app.m_arrPeRecords[4]), L"写入UD基础文件", L"") ||
        !WriteUdFile(fbinst, tools + L"MENUUD3.LST", L"写入菜单文件", L"MENU.LST"))
        return FALSE;
    struct PeIso {
        int record;
        const wchar_t* suffix;
        BOOL withEfi;
    };
    const PeIso isos[] = {{2, L"hx64.iso", TRUE}, {0, L"7x86.iso", FALSE}};
    for (const PeIso& iso : isos) {
        const CString path = app.m_strDownloadDir + L"\\" + app.m_strOemPrefix + iso.suffix;
        // An ISO that could not be built is only left out: the menu falls back to the chain-loaders.
        if (!BuildPeIso(iso.record, path, iso.withEfi)) {
            g_MyLog.Log(1, L"PE ISO not built, left out of the UD area: %s", path.GetString());
            continue;
        }
        const CString name = GetFileNamePart(path);
        const bool written = WriteUdFile(fbinst, path, L"写入" + name, L"");
        DeleteFileForce(path);
        if (!written)
            return FALSE;
    }
    // An add-on pack that did not come is told of by the making's last box.
    const CString addOn = GetLocalFilePath(app.m_pesoft);
    if (::PathFileExistsW(addOn))
        return WriteUdFile(fbinst, addOn, L"写入" + app.m_strUsbImageName, app.m_strUsbImageName);
    return TRUE;
}

bool CUsbMaker::WriteUdFile(const CString& fbinst, const CString& file, const CString& status, const CString& udName)
{
    if (RunToolWithConsoleProgress(fbinst, file, status, udName))
        return true;
    g_MyLog.Log(1, L"UD area write failed: %s", file.GetString());
    return false;
}
