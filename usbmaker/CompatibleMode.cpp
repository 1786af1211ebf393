// The compatible mode: a UD area at the front of the stick (grub4dos menu, UD pack and two PE
// ISOs), an NTFS data partition after it, and an EFI partition at the end that holds the Windows
// boot manager, the PE images and their stores. The order of the steps is what the partition
// numbers of the two letter lookups rest on.
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "app/util/PathUtil.h"
#include "disk/Storage.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/CompatibleLayout.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/PecmdArguments.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/StickSizes.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

BOOL CUsbMaker::MakeCompatible()
{
    CVarnixApp& app = theApp;
    if (!m_pStickGuard || app.m_arrPeRecords.GetSize() < 5 || app.m_nUsbPeIndex < 0 ||
        app.m_nUsbPeIndex >= app.m_arrPeRecords.GetSize())
        return FALSE;
    StickGuard& guard = *m_pStickGuard;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    const CString fbinst = tools + L"fbinst.exe", gdisk = tools + L"GDisk.exe", bootice = tools + L"bootice.exe",
                  pecmd = tools + L"PECMD.exe";
    const CompatibleLayout layout =
        CompatibleLayoutOf(RecordSizeMb(app.m_arrPeRecords[4]), RecordSizeMb(app.m_arrPeRecords[0]),
                           RecordSizeMb(app.m_arrPeRecords[app.m_nUsbPeIndex]), RecordSizeMb(app.m_pesoft));
    const int disk = m_nDiskNumber;
    DiskToolStep step = MakeToolStep();

    const ToolRunOutcome deleted = WipeStickForMaking(step, tools);
    if (!deleted.ran || deleted.exitCode != 0)
        return FALSE;

    step.RunOnStick(StepForm(L"正在创建UEFI分区，请稍候 . . .", L"gdisk创建efi分区返回代码为:%d,命令行为:\r\n"), guard, gdisk,
                    [&](const ConfirmedStick& stick) { return GDiskCreateEfiArguments(stick, layout.efiMb); });
    if (guard.HasRefused())
        return FALSE;
    CString efiLetter;
    CString text, key;
    key.Format(L"%d:1", disk);
    if (!m_usbDiskManager.FindLetterByKey(key, efiLetter, TRUE)) {
        ShowDebugNote(L"初始化后未找到盘符,制作失败");
        return FALSE;
    }
    m_strStickLetter = efiLetter;
    text.Format(L"查找盘符返回结果:%s", efiLetter.GetString());
    ShowDebugNote(text);

    CopyPeImagesToEfiPartition(efiLetter);
    ShowDebugNote(L"复制PE文件完成");
    ShowDebugNote(L"复制PE增强软件完成");
    SetUpperStatus(L"正在写入EFI引导文件 . . .");
    PlaceCompatibleBootFiles(tools, efiLetter);
    ShowDebugNote(L"写入EFI引导文件完成");

    step.RunOnStick(StepForm(L"正在创建UD分区，请稍候 . . .", L"gdisk创建UD分区返回代码为:%d,命令行为:\r\n"), guard, gdisk,
                    [&](const ConfirmedStick& stick) { return GDiskCreateReserveArguments(stick, layout.udMb); });
    step.RunOnStick(StepForm(L"正在创建数据分区，请稍候 . . .", L"gdisk创建数据分区返回代码为:%d,命令行为:\r\n"), guard, gdisk,
                    GDiskCreateDataArguments);
    step.RunOnStick(StepForm(L"正在删除预留的UD分区，请稍候 . . .", L"gdisk删除预留的UD分返回代码为:%d,命令行为:\r\n"), guard,
                    gdisk, GDiskDeleteFirstArguments);
    PutPartitionsInDiskOrder(step, bootice);
    step.RunOnStick(StepForm(L"正在执行bootice激活数据分区，请稍候 . . .", L"bootice激活数据分区返回代码为:%d,命令行为:\r\n"),
                    guard, bootice, BooticeActivateArguments);
    step.RunOnStick(StepForm(L"正在执行pecmd理顺分区，请稍候 . . .", L"pecmd理顺分区返回代码为:%d,命令行为:\r\n"), guard, pecmd,
                    PecmdSwapPartitionsArguments);
    RebuildUdArea(step, fbinst, layout.udExtendedMb);
    WriteUdAreaFiles(fbinst);
    if (guard.HasRefused())
        return FALSE;

    if (!FindDataPartitionLetter())
        return FALSE;
    LabelStickAndRestart(m_strStickLetter, fbinst);
    SetUpperStatus(L"恭喜,启动U盘制作成功");
    return TRUE;
}

void CUsbMaker::CopyPeImagesToEfiPartition(const CString& letter)
{
    CVarnixApp& app = theApp;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    for (int record = 0; record <= 2; ++record) {
        COnlinefileinfo& pe = app.m_arrPeRecords[record];
        if (!CopyFileWithProgress(pe, letter + L"\\boot\\" + pe.fileName))
            continue;
        const PeBootStores stores = PeBootStoresOf(record);
        CopyFileToPath(tools + stores.biosStore, letter + L"\\boot\\" + stores.biosTarget, TRUE);
        if (record == 0) {
            WriteFileMd5ToKeyFile(pe, letter + L"\\boot\\" + app.m_strOemPrefix + L"pe.key");
            continue;
        }
        CopyFileToPath(tools + stores.efiStore, letter + L"\\efi\\microsoft\\boot\\bcd", TRUE);
        break;
    }
}

void CUsbMaker::WriteUdAreaFiles(const CString& fbinst)
{
    CVarnixApp& app = theApp;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    // A stick the guard refused once takes nothing more, and nothing is built for it.
    if (!WriteUdFile(fbinst, GetLocalFilePath(app.m_arrPeRecords[4]), L"写入UD基础文件", L"") ||
        !WriteUdFile(fbinst, tools + L"MENUUD3.LST", L"写入菜单文件", L"MENU.LST"))
        return;
    struct PeIso {
        int record;
        const wchar_t* suffix;
        BOOL withEfi;
    };
    const PeIso isos[] = {{2, L"hx64.iso", TRUE}, {0, L"7x86.iso", FALSE}};
    for (const PeIso& iso : isos) {
        const CString path = app.m_strDownloadDir + L"\\" + app.m_strOemPrefix + iso.suffix;
        if (!BuildPeIso(iso.record, path, iso.withEfi)) {
            g_MyLog.Log(1, L"PE ISO not built, left out of the UD area: %s", path.GetString());
            continue;
        }
        const CString name = GetFileNamePart(path);
        const bool goOn = WriteUdFile(fbinst, path, L"写入" + name, L"");
        DeleteFileForce(path);
        if (!goOn)
            return;
    }
    const CString addOn = GetLocalFilePath(app.m_pesoft);
    if (::PathFileExistsW(addOn))
        WriteUdFile(fbinst, addOn, L"写入" + app.m_strUsbImageName, app.m_strUsbImageName);
}

bool CUsbMaker::WriteUdFile(const CString& fbinst, const CString& file, const CString& status, const CString& udName)
{
    // A failed write leaves the file out of the UD area; the making goes on without it.
    if (!RunToolWithConsoleProgress(fbinst, file, status, udName))
        g_MyLog.Log(1, L"UD area write failed: %s", file.GetString());
    return !m_pStickGuard->HasRefused();
}

BOOL CUsbMaker::FindDataPartitionLetter()
{
    SetUpperStatus(L"正在检测数据分区，请稍候 . . .");
    int disk = m_nDiskNumber;
    int count = 0;
    CString letter;
    m_usbDiskManager.GetDiskLetter(disk, count, letter);
    CString text;
    if (count == 0) {
        ShowDebugNote(L"没找到目标分区,制作失败");
        return FALSE;
    }
    if (count > 1) {
        CString key;
        key.Format(L"%d:3", m_nDiskNumber.load());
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

void CUsbMaker::LabelStickVolume(const CString& letter, const CString& label)
{
    // A letter that is no longer the stick's is not labelled.
    if (!m_pStickGuard || !m_pStickGuard->ConfirmVolume(letter))
        return;
    Storage().SetVolumeLabel(letter + L"\\", label);
}
