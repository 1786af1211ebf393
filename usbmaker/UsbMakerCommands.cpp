// The selection face's commands: each asks what it must ask, then starts its job behind the
// busy face.
#include <process.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MenuXP.h"
#include "controls/MyMessageBox.h"
#include "usbmaker/Chotkey.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/ThreadJoin.h"

namespace {
const wchar_t kMakeQuestion[] = L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?";
const wchar_t kProgramOnStick[] = L"提醒,请把我移出U盘再运行,不然会造成启动U盘制作失败!";
const wchar_t kUpgradeQuestion[] = L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?";

// The page's point under the test-boot button where its menu opens.
const POINT kBootTestMenuPoint = {350, 330};

// The face whose button starts the job of a command; 0 for a command that starts none.
int FaceOfJobCommand(UINT id)
{
    switch (id) {
    case CUsbMaker::kMakeId: case CUsbMaker::kUpgradeId: case CUsbMaker::kInitStickId: case CUsbMaker::kConvertId:
    case CUsbMaker::kLocalPeId: case CUsbMaker::kBootTestId: case CUsbMaker::kBootTestBiosId:
    case CUsbMaker::kBootTestEfiId:
        return kUsbPageSelection;
    case CUsbMaker::kMakeWithOsId: case CUsbMaker::kUsbOnlyId:
        return kUsbPageOsChoice;
    }
    return 0;
}
}  // namespace

bool CUsbMaker::OnCommand(UINT id)
{
    // One job at a time: a press queued behind another (a double click, a click that reached a
    // button just hidden) would replace the running job's stick. A job command counts only from
    // the face that shows its button, while no job runs and no question of one is open.
    const int face = FaceOfJobCommand(id);
    if (face != 0 && (m_bPageBusy || m_bJobQuestionOpen || m_nPageState != face)) {
        g_MyLog.Log(1, L"USB page: command %u ignored while a job or its question is under way", id);
        return true;
    }
    switch (id) {
    case kMakeId: OnMake(); return true;
    case kShowUsbHddId: OnToggleRemovableHdd(); return true;
    case kMakeWithOsId: OnMakeWithOs(); return true;
    case kUsbOnlyId: OnMakeUsbOnly(); return true;
    case kInitStickId: OnInitStick(); return true;
    case kLocalPeId: OnLocalPe(); return true;
    case kBootTestId: OnBootTestMenu(); return true;
    case kModeSmartId: case kModeCompatibleId: case kModeFastId: case kModeIsoId: OnModeRadio(id); return true;
    case kConvertId: OnConvertNtfs(); return true;
    case kHotkeyId: OnHotkeyQuery(); return true;
    case kUpgradeId: OnUpgrade(); return true;
    case kOptimisedTabId: OnOsTab(kOptimisedOsTab); return true;
    case kMsdnTabId: OnOsTab(kMsdnOsTab); return true;
    case kBootTestBiosId: case kBootTestEfiId: OnBootTest(id); return true;
    }
    return false;
}

void CUsbMaker::OnModeRadio(UINT id)
{
    // A radio that is not checked notifies too when it merely gets the focus back (the window
    // activated again, a box closing): the making mode is the one whose radio the user sees checked.
    if (::IsDlgButtonChecked(m_hWnd, static_cast<int>(id)) == BST_CHECKED)
        m_nMakeMode = static_cast<int>(id - kModeSmartId) + kUsbMakeSmart;
}

int CUsbMaker::ModeShownChecked() const
{
    // A click whose press lost the mouse capture before its release (the window deactivated in
    // between) checks its radio without notifying: what the user sees decides, not the last notice.
    if (::IsDlgButtonChecked(m_hWnd, static_cast<int>(kModeSmartId + m_nMakeMode - kUsbMakeSmart)) == BST_CHECKED)
        return m_nMakeMode;
    for (UINT id = kModeSmartId; id <= kModeIsoId; ++id) {
        if (::IsDlgButtonChecked(m_hWnd, static_cast<int>(id)) == BST_CHECKED)
            return static_cast<int>(id - kModeSmartId) + kUsbMakeSmart;
    }
    return m_nMakeMode;
}

void CUsbMaker::StartJob(unsigned(__stdcall* procedure)(void*), HANDLE& thread)
{
    m_bPageBusy = TRUE;
    SetPageState(kUsbPageBusy, FALSE);
    // A job leaves the busy face just before its thread ends: the last run of this job is done.
    JoinWorkerThread(thread);
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, this, 0, nullptr));
}

int CUsbMaker::ShowJobQuestionBox(const wchar_t* text, UINT type)
{
    // The box runs its own message loop: the page's commands still arrive while it is open.
    m_bJobQuestionOpen = true;
    const int answer = ShowMyMessageBox(text, type, FALSE, 10);
    m_bJobQuestionOpen = false;
    return answer;
}

void CUsbMaker::OnMake()
{
    // The stick the user looks at when pressing the button is the one the question is about;
    // the list may change under the question.
    const std::optional<StickIdentity> seen = SelectedStick();
    m_nMakeMode = ModeShownChecked();
    if (ShowJobQuestionBox(kMakeQuestion, 0x34) != IDYES)
        return;
    m_bUpgrade = FALSE;
    // The letters of the stick asked about, as it shows now: the list may have been read again
    // under the question, with its selection back on its first row.
    m_strSelectedLetters.Empty();
    if (seen)
        m_usbDiskManager.AppendDiskLettersByPath(seen->devicePath, m_strSelectedLetters);
    const CVarnixApp& app = theApp;
    CString programDrive = app.m_strExePath.Left(2);
    CString stickLetters = m_strSelectedLetters;
    programDrive.MakeUpper();
    stickLetters.MakeUpper();
    if (!programDrive.IsEmpty() && stickLetters.Find(programDrive) >= 0) {
        ShowJobQuestionBox(kProgramOnStick, 0x30);
        return;
    }
    m_bLocalPeMode = FALSE;
    AgreeToStick(seen);
    // Only a download folder on an NTFS partition beside the system can hold a system image.
    if (m_nMakeMode != kUsbMakeIso && app.m_bConfigLoaded && (app.m_nStorageMode == 1 || app.m_nStorageMode == 2)) {
        SetPageState(kUsbPageOsChoice, FALSE);
        return;
    }
    m_bWithSystem = FALSE;
    StartJob(InfoCheckThreadProc, m_hInfoCheckThread);
}

void CUsbMaker::OnUpgrade()
{
    const std::optional<StickIdentity> seen = SelectedStick();
    if (ShowJobQuestionBox(kUpgradeQuestion, 0x34) != IDYES)
        return;
    m_bLocalPeMode = FALSE;
    m_bWithSystem = FALSE;
    m_bUpgrade = TRUE;
    AgreeToStick(seen);
    StartJob(InfoCheckThreadProc, m_hInfoCheckThread);
}

void CUsbMaker::OnLocalPe()
{
    m_bLocalPeMode = TRUE;
    if (theApp.m_bLocalPeInstalled)
        StartJob(LocalPeThreadProc, m_hLocalPeThread);
    else
        StartJob(InfoCheckThreadProc, m_hInfoCheckThread);
}

void CUsbMaker::OnInitStick()
{
    const std::optional<StickIdentity> seen = SelectedStick();
    AgreeToStick(seen);
    StartJob(InitStickThreadProc, m_hInitThread);
}

void CUsbMaker::OnConvertNtfs()
{
    const std::optional<StickIdentity> seen = SelectedStick();
    AgreeToStick(seen);
    StartJob(ConvertThreadProc, m_hConvertThread);
}

void CUsbMaker::OnToggleRemovableHdd()
{
    m_bShowUsbHdd = !m_bShowUsbHdd;
    RefreshUsbList();
}

void CUsbMaker::OnHotkeyQuery()
{
    Chotkey help(this);
    help.DoModal();
}

void CUsbMaker::OnBootTestMenu()
{
    POINT point = kBootTestMenuPoint;
    ClientToScreen(&point);
    auto* menu = new CMenuXP;
    menu->CreatePopupMenu();
    menu->AppendMenu(MF_OWNERDRAW, kBootTestBiosId, new CMenuXPText(kBootTestBiosId, L"MBR启动测试"));
    menu->AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, new CMenuXPSeparator);
    menu->AppendMenu(MF_OWNERDRAW, kBootTestEfiId, new CMenuXPText(kBootTestEfiId, L"EFI启动测试"));
    menu->TrackPopupMenu(0, point.x, point.y, m_hWnd);
    delete menu;
}

void CUsbMaker::OnBootTest(UINT id)
{
    if (m_bBootTestRunning)
        return;
    // One test thread at a time: the page keeps one handle, and waits for that thread when it
    // goes away. Until its window is found a test is not "running" yet, but already under way.
    if (m_hBootTestThread && ::WaitForSingleObject(m_hBootTestThread, 0) == WAIT_TIMEOUT)
        return;
    m_nBootFirmware = id == kBootTestBiosId ? 0 : 1;
    // A stick that cannot be opened is not tested; the emulator test keeps the page's face.
    if (!OpenSelectedDisk())
        return;
    JoinWorkerThread(m_hBootTestThread);
    m_hBootTestThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, BootTestThreadProc, this, 0, nullptr));
}

unsigned __stdcall CUsbMaker::InfoCheckThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->CheckDownloads();
    return 0;
}

unsigned __stdcall CUsbMaker::LocalPeThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->ToggleLocalPe();
    return 0;
}

unsigned __stdcall CUsbMaker::InitStickThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->InitStick();
    return 0;
}

unsigned __stdcall CUsbMaker::ConvertThreadProc(void* page)
{
    static_cast<CUsbMaker*>(page)->ConvertToNtfs();
    return 0;
}
