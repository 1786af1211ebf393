// The two jobs that work on a stick without making it: initialising (a raw wipe) and the
// conversion of its first volume from FAT32 to NTFS, which keeps its files. Each tells the user
// how it went and returns to the selection.
#include "app/VarnixApp.h"
#include "disk/Storage.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/SystemToolArguments.h"
#include "usbmaker/ToolsAtWork.h"
#include "usbmaker/ToolsOfEarlierRunWait.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kInitStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试制作";
const wchar_t kConvertStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试";
const wchar_t kConvertStillRunning[] = L"U盘格式转换仍在进行中,请勿拔出U盘,请耐心等待...";
}  // namespace

void CUsbMaker::InitStick()
{
    m_bMaking = TRUE;
    if (!WaitForToolsLeftByEarlierRun(*this) || !OpenAgreedDisk()) {
        ShowStickRefused(kInitStickLost);
    } else {
        const ToolRunOutcome outcome = MakeToolStep().RunOnStick(StepForm(L"正在初始化U盘...", L"", kNoPause, 2),
                                                                 *m_pStickGuard,
                                                                 theApp.m_strWorkDir + L"\\tools\\fbinst.exe",
                                                                 FbinstWipeArguments);
        if (!outcome.ran)
            ShowStickRefused(kInitStickLost);
        else if (outcome.exitCode == 0)
            ShowBox(L"恭喜,U盘初始化成功", 0x40, TRUE, 10);
        else
            ShowBox(L"U盘初始化出错,请退出杀毒软件,重新插拔U盘再次尝试", 0x10, TRUE, 10);
    }
    SetPageState(kUsbPageSelection, TRUE);
    m_bMaking = FALSE;
}

void CUsbMaker::ConvertToNtfs()
{
    m_bMaking = TRUE;
    BOOL reread = TRUE;
    if (!WaitForToolsLeftByEarlierRun(*this) || !OpenAgreedDisk()) {
        ShowStickRefused(kConvertStickLost);
    } else {
        SetUpperStatus(L"正在检测U盘...");
        int disk = m_nDiskNumber;
        CString letter;
        m_usbDiskManager.GetFirstDiskLetter(disk, letter);
        m_strStickLetter = letter;
        wchar_t label[MAX_PATH + 1] = {}, fileSystem[MAX_PATH + 1] = {};
        if (!letter.IsEmpty())
            Storage().GetVolumeInformation(letter + L"\\", label, MAX_PATH + 1, fileSystem, MAX_PATH + 1);
        const CString name = fileSystem;
        if (letter.IsEmpty()) {
            ShowBox(L"选中的U盘没有发现可用分区.请检测后重新尝试", 0x10, TRUE, 10);
            reread = FALSE;
        } else if (name == L"NTFS") {
            ShowBox(L"当前磁盘已是NTFS类型,无需转换", 0x40, TRUE, 10);
            reread = FALSE;
        } else if (name != L"FAT32") {
            ShowBox(L"不支持当前类型,请备份文件后手动格式化", 0x40, TRUE, 10);
            reread = FALSE;
        } else {
            SetUpperStatus(L"U盘格式转换中,请稍候...");
            // Only the volume whose file system was just read is converted.
            VolumePlace place;
            const bool placed = QueryVolumePlace(letter, place);
            ToolRunOutcome outcome = RunToolOnVolume(m_toolRunner, *m_pStickGuard, letter, placed ? &place : nullptr,
                                                     kConvertCommand, ConvertToNtfsArguments);
            if (outcome.ran && outcome.exitCode == STILL_ACTIVE && !m_bClosing) {
                // A large stick takes longer than the wait: the conversion is not over, and its
                // outcome is the one the user hears.
                SetUpperStatus(kConvertStillRunning);
                outcome.exitCode = WaitForToolsAtWork([this] { return m_bClosing.load(); });
            }
            if (!outcome.ran)
                ShowStickRefused(kConvertStickLost);
            else if (outcome.exitCode == 0)
                ShowBox(L"恭喜,U盘转换成功", 0x40, TRUE, 10);
            else
                ShowBox(L"U盘格式转换出错,请退出杀毒软件,重新插拔U盘再次尝试", 0x10, TRUE, 10);
        }
    }
    SetPageState(kUsbPageSelection, reread);
    m_bMaking = FALSE;
}
