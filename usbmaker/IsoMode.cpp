// The ISO mode: the stick is wiped, one bootable ISO is built of every boot file and the ISO
// writer copies it onto the stick. The PE ISOs of the UD area are built here too.
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "app/util/PathUtil.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/OscdimgArguments.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/UltraIsoWindows.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

namespace {
const StickBootFile kStickBootManagerFiles[] = {
    {L"MENU.LST", L"\\boot\\grub\\menu.lst"},
    {L"wgl4_boot.ttf", L"\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgr.exe.mui", L"\\Boot\\zh-CN\\bootmgr.exe.mui"},
};

// The page as the ISO writer's driver sees it.
class PageUltraIsoHost final : public UltraIsoHost {
public:
    explicit PageUltraIsoHost(CUsbMaker& page) : m_page(page) {}
    void SetUpperStatus(const CString& text) override { m_page.SetUpperStatus(text); }
    void Pause(DWORD milliseconds) override { m_page.Pause(milliseconds); }
    bool IsDebugMode() const override { return m_page.IsDebugMode(); }
    bool IsStopping() const override { return m_page.IsJobStopping(); }

private:
    CUsbMaker& m_page;
};

}  // namespace

BOOL CUsbMaker::MakeIso()
{
    CVarnixApp& app = theApp;
    if (!m_pStickGuard)
        return FALSE;
    StickGuard& guard = *m_pStickGuard;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    const int disk = m_nDiskNumber;
    DiskToolStep step = MakeToolStep();
    WipeStickForMaking(step, tools);
    if (guard.HasRefused())
        return FALSE;
    const CString iso = app.m_strDownloadDir + L"\\" + app.m_strOemPrefix + L".iso";
    // An image of an earlier making must not stand in for one that could not be built now.
    DeleteFileForce(iso);
    const BOOL built = BuildStickIso(iso);
    if (!built)
        g_MyLog.Log(1, L"Stick ISO not built: %s", iso.GetString());

    // The writer rewrites the disk it lists under a letter: the agreed stick, by the letter it
    // shows now. One without a letter (a USB hard disk after the wipe) cannot be named to it,
    // and a letter of the question's time may since belong to another stick. Without its image
    // there is nothing to write: the writer is not started.
    UltraIsoTarget target;
    if (!guard.Confirm(target.letter) || !built)
        return FALSE;
    if (target.letter.IsEmpty()) {
        g_MyLog.Log(1, L"ISO writer not started: disk %d shows no drive letter to name it by", disk);
        m_bIsoStickWithoutLetter = true;
        return FALSE;
    }
    target.sizeBytes = guard.Agreed().sizeBytes;
    PageUltraIsoHost host(*this);
    if (!WriteIsoWithUltraIso(host, tools + L"UltraISO.exe", iso, target, m_ultraIsoTiming))
        return FALSE;

    step.Pause();
    int number = disk;
    int count = 0;
    CString letter;
    m_usbDiskManager.GetDiskLetter(number, count, letter);
    if (count == 0 || letter.IsEmpty()) {
        ShowDebugNote(L"没找到目标分区,制作失败");
        return FALSE;
    }
    m_strStickLetter = letter;
    StickWriter stick = StickOnVolume(letter);
    const DWORD hiddenSystem = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const wchar_t* name : {L"\\EFI", L"\\boot", L"\\grldr"})
        stick.SetAttributes(name, hiddenSystem);
    if (stick.HasRefused())
        return FALSE;
    RunTool(m_toolRunner, tools + L"fbinst.exe", FbinstUsbRestartArguments());
    SetUpperStatus(L"恭喜,启动U盘制作成功");
    return TRUE;
}

BOOL CUsbMaker::BuildStickIso(const CString& isoPath)
{
    CVarnixApp& app = theApp;
    const CString name = GetFileNamePart(isoPath);
    SetUpperStatus(L"开始生成" + name + L"，请稍候 . . .");
    const CString folder = app.m_strWorkDir + L"\\" + app.m_strOemPrefix + L"iso";
    if (!StageStickIsoFiles(folder)) {
        DeleteDirectoryTree(folder);
        return FALSE;
    }
    SetUpperStatus(L"正在生成" + name + L"，请稍候 . . .");
    const BOOL built = RunOscdimg(TRUE, app.m_strUsblableshort, folder, isoPath);
    SetUpperStatus((built ? L"生成" + name + L"完成" : L"生成" + name + L"失败"));
    DeleteDirectoryTree(folder);
    return built;
}

BOOL CUsbMaker::StageStickIsoFiles(const CString& folder)
{
    CVarnixApp& app = theApp;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    CopyFileToPath(tools + L"boot.sdi", folder + L"\\boot\\boot.sdi", FALSE);

    SetUpperStatus(L"正在释放UD文件...");
    const CString pack = GetLocalFilePath(app.m_arrPeRecords[4]);
    const CString fbinst = tools + L"fbinst.exe";
    RunTool(m_toolRunner, fbinst, FbinstExtractArguments(pack, L"boot/*", folder));
    RunTool(m_toolRunner, fbinst, FbinstExtractArguments(pack, L"grldr", folder));
    MoveFileToPath(folder + L"\\grldr", folder + L"\\bootmgr", 0);
    StageBootFiles(tools, folder, kStickBootManagerFiles, sizeof kStickBootManagerFiles / sizeof kStickBootManagerFiles[0],
                   FALSE);

    SetUpperStatus(L"正在复制PE启动文件...");
    int efiRecord = -1;
    for (int record = 0; record <= 2; ++record) {
        COnlinefileinfo& pe = app.m_arrPeRecords[record];
        if (!::PathFileExistsW(GetLocalFilePath(pe)))
            continue;
        CopyFileWithProgress(pe, folder + L"\\boot\\" + pe.fileName);
        const PeBootStores stores = PeBootStoresOf(record);
        CopyFileToPath(tools + stores.biosStore, folder + L"\\Boot\\" + stores.biosTarget, FALSE);
        CopyFileToPath(tools + stores.chainFile, folder + L"\\Boot\\" + stores.chainFile, FALSE);
        WriteFileMd5ToKeyFile(pe, folder + L"\\boot\\" + app.m_strOemPrefix + L"pe.key");
        if (record > 0) {
            efiRecord = record;
            break;
        }
    }
    CopyFileWithProgress(app.m_pesoft, folder + L"\\BOOT\\IMGS\\" + app.m_strUsbImageName);
    StageBootFiles(tools, folder, kEfiLoaderFiles, sizeof kEfiLoaderFiles / sizeof kEfiLoaderFiles[0], FALSE);
    const CString efiStore = efiRecord > 0 ? CString(PeBootStoresOf(efiRecord).efiStore) : CString(L"10bcd");
    CopyFileToPath(tools + efiStore, folder + L"\\EFI\\Microsoft\\Boot\\bcd", FALSE);
    WriteMarkerFileInto(folder);
    return TRUE;
}

BOOL CUsbMaker::BuildPeIso(int record, const CString& isoPath, BOOL withEfi)
{
    CVarnixApp& app = theApp;
    if (record < 0 || record >= app.m_arrPeRecords.GetSize())
        return FALSE;
    SetUpperStatus(L"正在生成" + GetFileNamePart(isoPath) + L"，请稍候 . . .");
    const CString& section = app.m_arrPeRecords[record].section;
    const CString folder = app.m_strWorkDir + L"\\" + section + L"iso";
    if (!StagePeIsoFiles(record, folder, withEfi)) {
        DeleteDirectoryTree(folder);
        return FALSE;
    }
    const BOOL built = RunOscdimg(withEfi, section, folder, isoPath);
    DeleteDirectoryTree(folder);
    return built;
}

BOOL CUsbMaker::RunOscdimg(BOOL withEfi, const CString& label, const CString& folder, const CString& isoPath)
{
    const CString tools = theApp.m_strWorkDir + L"\\tools\\";
    const ToolRunOutcome outcome =
        RunTool(m_toolRunner, tools + L"oscdimg.exe", OscdimgArguments(tools, withEfi, label, folder, isoPath));
    // An image that is not there was not built, whatever oscdimg said.
    const BOOL built = outcome.exitCode == 0 && ::PathFileExistsW(isoPath);
    if (!built)
        g_MyLog.Log(1, L"ISO not built (oscdimg exit code %d): %s", outcome.exitCode, isoPath.GetString());
    return built;
}
