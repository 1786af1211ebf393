// The making thread: the chosen stick is opened, the chosen mode makes it (smart: compatible,
// then fast, then ISO, until one succeeds), the system image and the network driver are copied
// when asked for, and the user hears the outcome once.
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "disk/Storage.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/MadeStickOutcome.h"
#include "usbmaker/MakingModes.h"
#include "usbmaker/StickRefusalText.h"
#include "usbmaker/ToolsOfEarlierRunWait.h"
#include "usbmaker/UpgradeEndBox.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试制作";
const wchar_t kMakingFailed[] =
    L"抱歉,启动U盘制作失败,解决方法：\r\n1：退出所有杀毒软件，重新打开软件再次制作。\r\n2：拔掉U盘, 重新插入后再尝试制作\r\n3：假U盘, 更换U盘后重新尝试制作。";
const wchar_t kIsoStickWithoutLetter[] =
    L"抱歉,启动U盘制作失败,移动硬盘清空后没有盘符,ISO模式无法写入,请改用\"兼容模式\"或\"极速模式\"重新制作.";
const wchar_t kCopyWarning[] = L"因U盘读写速度差异，复制进度可能不准确,请耐心等待";
}  // namespace

unsigned __stdcall CUsbMaker::MakeThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->MakeStick();
    return 0;
}

std::optional<StickIdentity> CUsbMaker::SelectedStick()
{
    const int selected = m_lstUsb.GetCurSel();
    if (selected < 0)
        return std::nullopt;
    CString path;
    m_lstUsb.GetText(selected, path);
    for (INT_PTR i = 0; i < m_usbDiskManager.m_arrDisks.GetSize(); ++i) {
        if (!path.IsEmpty() && m_usbDiskManager.m_arrDisks[i].devicePath == path)
            return StickIdentityOf(m_usbDiskManager.m_arrDisks[i], m_bShowUsbHdd);
    }
    return std::nullopt;
}

void CUsbMaker::AgreeToStick(const std::optional<StickIdentity>& identity)
{
    if (!identity) {
        m_pStickGuard.reset();
        return;
    }
    // The tick as it stands when the user agrees: removed under the question, it no longer
    // allows the USB hard disk the question was about.
    StickIdentity agreed = *identity;
    agreed.allowUsbHardDisk = m_bShowUsbHdd;
    m_pStickGuard.reset(new StickGuard(agreed));
}

bool CUsbMaker::IsDebugMode() const
{
    return theApp.m_bDebugMode;
}

void CUsbMaker::ShowBox(const CString& text, UINT type, BOOL autoClose, int seconds)
{
    // The user closed the program: no box comes after the window is gone.
    if (m_bClosing)
        return;
    ShowMyMessageBox(text, type, autoClose, seconds);
}

ToolRunOutcome CUsbMaker::WipeStickForMaking(DiskToolStep& step, const CString& tools)
{
    CString start;
    start.Format(L"开始制作启动U盘,目标磁盘%d", m_nDiskNumber.load());
    ShowDebugNote(start);
    // Each tool runs a second time only when its first run failed.
    step.RunOnStick(StepForm(L"正在初始化U盘...", L"fbinst返回代码:%d,命令行为:\r\n", kPauseBeforeDebugBox, 2),
                    *m_pStickGuard, tools + L"fbinst.exe", FbinstWipeArguments);
    return step.RunOnStick(StepForm(L"", L"gdisk删除分区返回代码为:%d,命令行为:\r\n", kNoPause, 2), *m_pStickGuard,
                           tools + L"GDisk.exe", GDiskDeleteAllArguments);
}

void CUsbMaker::ShowDebugNote(const CString& text)
{
    if (IsDebugMode())
        ShowBox(text, MB_ICONINFORMATION, FALSE, 10);
}

BOOL CUsbMaker::OpenSelectedDisk()
{
    const int selected = static_cast<int>(m_lstUsb.SendMessage(LB_GETCURSEL));
    if (selected < 0)
        return FALSE;
    CString path;
    m_lstUsb.GetText(selected, path);
    if (path.IsEmpty())
        return FALSE;
    const HANDLE device = Storage().OpenDevice(path);
    if (device == INVALID_HANDLE_VALUE)
        return FALSE;
    Storage().CloseDevice(device);
    m_nDiskNumber = m_usbDiskManager.GetDiskNumberByPath(path);
    return m_nDiskNumber != -1;
}

void CUsbMaker::MakeStick()
{
    m_bMaking = TRUE;
    m_bIsoStickWithoutLetter = false;
    // What an earlier upgrade knew is no fact of this job's.
    m_bUpgradeBegun = false;
    m_bDataPartitionHidden = false;
    m_bUdAreaTooSmall = false;
    m_arrKeptOnEfi.clear();
    m_arrStoppedForOnEfi.clear();
    if (!WaitForToolsLeftByEarlierRun(*this) || !OpenAgreedDisk()) {
        StopDownloadTask();
        if (m_bUpgrade)
            ShowUpgradeEnd(false);
        else
            ShowStickRefused(kStickLost);
    } else if (m_bUpgrade) {
        const BOOL upgraded = UpgradeStick();
        // A stick found unfit may be another one in the agreed one's place: then that is the
        // reason, not the stick's layout, and a new making is no advice for it.
        if (!upgraded && !m_bUpgradeBegun && !m_pStickGuard->HasRefused())
            m_pStickGuard->Confirm();
        if (!upgraded && m_bDataPartitionHidden)
            m_bDataPartitionHidden = StillLeftHalfUpgraded();
        ShowUpgradeEnd(upgraded != FALSE);
    } else if (!(m_makingStandIn ? RunMakingModes(m_nMakeMode, m_makingStandIn, m_makingStandIn, m_makingStandIn,
                                                  [this] { return m_pStickGuard->HasRefused(); })
                                 : RunMakingModes(m_nMakeMode, [this] { return MakeCompatible(); },
                                                  [this] { return MakeFast(); }, [this] { return MakeIso(); },
                                                  [this] { return m_pStickGuard->HasRefused(); }))) {
        StopDownloadTask();
        // A stick that is no longer the one agreed to was left alone: that is what the user hears.
        if (m_pStickGuard->HasRefused())
            ShowStickRefused(kStickLost);
        // The other modes of the smart one failed before it: their advice is the general one.
        else if (m_bIsoStickWithoutLetter && m_nMakeMode == kUsbMakeIso)
            ShowBox(kIsoStickWithoutLetter, 0x10, TRUE, 10);
        else
            ShowBox(kMakingFailed, 0x10, TRUE, 10);
    } else {
        MadeStickFacts facts;
        facts.addOnGivenUp = m_bAddOnGivenUp;
        if (m_bWithSystem) {
            CVarnixApp& app = theApp;
            const bool withDriver = !app.m_netdrv.section.IsEmpty();
            SetUpperStatus(L"U盘制作成功,正在等待系统下载完成...");
            WaitForReady(m_evtImageReady);
            SetLowerStatus(kCopyWarning);
            // After a wait of hours the letter may belong to another stick: only the agreed one's.
            StickWriter dataPartition = StickOnVolume(m_strStickLetter);
            // A download given up may have left a part of the file: nothing of it goes on the stick.
            const bool imageCopied = !m_bImageGivenUp && m_nUsbOsIndex >= 0 &&
                                     m_nUsbOsIndex < app.m_arrOsImages.GetSize() &&
                                     CopyFileWithProgress(app.m_arrOsImages[m_nUsbOsIndex], dataPartition,
                                                          L"\\系统镜像\\" + app.m_arrOsImages[m_nUsbOsIndex].fileName);
            facts.image = CopiedFileOutcome(true, m_bImageGivenUp, imageCopied, dataPartition.HasRefused());
            SetUpperStatus(L"U盘制作成功,正在等待万能驱动下载完成...");
            WaitForReady(m_evtDriverReady);
            SetLowerStatus(kCopyWarning);
            bool driverCopied = false;
            if (withDriver && !m_bDriverGivenUp)
                driverCopied = CopyFileWithProgress(app.m_netdrv, dataPartition, L"\\" + app.m_netdrv.fileName) != FALSE;
            facts.driver = CopiedFileOutcome(withDriver, m_bDriverGivenUp, driverCopied, dataPartition.HasRefused());
        }
        SetLowerStatus(L"");
        const MadeStickBox box = MadeStickClosingBox(facts);
        ShowBox(box.text, box.type, box.autoClose, box.seconds);
    }
    m_bMaking = FALSE;
    // The stick's letters may have changed: the list is read again.
    SetPageState(kUsbPageSelection, TRUE);
}

BOOL CUsbMaker::OpenAgreedDisk()
{
    if (!m_pStickGuard)
        return FALSE;
    // The list is read again whenever a stick comes or goes, also under the job's question, and
    // its selection then goes back to its first row: the job is for the stick agreed to.
    const std::optional<ConfirmedStick> stick = m_pStickGuard->Confirm();
    if (!stick)
        return FALSE;
    const HANDLE device = Storage().OpenDevice(stick->Identity().devicePath);
    if (device == INVALID_HANDLE_VALUE)
        return FALSE;
    Storage().CloseDevice(device);
    m_nDiskNumber = stick->DiskNumber();
    return TRUE;
}

void CUsbMaker::ShowStickRefused(const wchar_t* lostText)
{
    const StickMismatch reason = m_pStickGuard ? m_pStickGuard->Refusal() : kStickGone;
    ShowBox(StickRefusalText(reason, lostText), 0x10, TRUE, 10);
}

void CUsbMaker::ShowUpgradeEnd(bool upgraded)
{
    UpgradeEnd end;
    end.upgraded = upgraded;
    end.addOnGivenUp = m_bAddOnGivenUp;
    end.begun = m_bUpgradeBegun;
    end.dataPartitionHidden = m_bDataPartitionHidden;
    end.refusal = m_pStickGuard ? m_pStickGuard->Refusal() : kStickGone;
    end.udAreaTooSmall = m_bUdAreaTooSmall;
    end.keptOnEfi = m_arrKeptOnEfi;
    end.stoppedForOnEfi = m_arrStoppedForOnEfi;
    const UpgradeEndBoxForm box = UpgradeEndBox(end);
    ShowBox(box.text, box.type, box.autoClose, box.seconds);
}

void CUsbMaker::WaitForReady(CEvent& ready)
{
    // Without a time limit, as a large image may take hours; only the page's end cuts it short.
    while (!m_bClosing && !ready.Lock(200)) {
    }
}
