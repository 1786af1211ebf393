/*
 * Builds and runs the window side of the USB page. The controls are created once in OnInitDialog,
 * then each face change hides the old face's controls (LeaveFace) and shows the new one's
 * (EnterFace). A face change asked from any thread is carried out on the page's own thread,
 * through a sent message. The page paints itself offscreen: a white fill, a thin edge and the
 * frame of the current face. When the page is destroyed, EndWorkers stops the job and joins the
 * six worker handles within one shared time budget.
 */
#include "usbmaker/UsbMaker.h"
#include <cstdlib>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "classlib/OffscreenPaint.h"
#include "controls/SkinImage.h"
#include "resources/resource.h"
#include "workflow/PagePaint.h"
#include "workflow/ThreadJoin.h"

namespace {
// Sent by a worker to switch the face on the page's own thread: wParam state, lParam refresh.
constexpr UINT WM_USB_PAGE_STATE = WM_APP + 1;
// Sent by the local-PE worker: the button takes the pictures of the installed state.
constexpr UINT WM_USB_LOCAL_PE_BUTTON = WM_APP + 2;
// How long the page, going away, waits for its workers all together: the program must end
// soon after the user closed it.
constexpr DWORD kWorkerEndMs = 2000;

// Rectangles in client coordinates drawn by OnPaint: the USB list's frame on the selection face,
// and the title and frame of the OS choice.
const RECT kListFrame = {29, 23, 479, 245};
const RECT kOsChoiceTitle = {25, 8, 425, 33};
const RECT kOsChoiceFrame = {19, 34, 478, 366};

// A failed load leaves the picture unchanged. The buffer is freed here in both cases, and
// std::free of null does nothing.
void ShowPicture(CPicStaticCtrl& picture, LPCWSTR name)
{
    int size = 0;
    BYTE* bytes = LoadSkinData(name, &size);
    if (bytes)
        picture.SetImage(bytes, size);
    std::free(bytes);
}

// Rectangle uses the pen and brush already selected into the DC. OnPaint selects NULL_BRUSH first,
// so only the outline is drawn.
void DrawFrame(HDC dc, const RECT& rect)
{
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}
}  // namespace

// The caller owns the returned page.
CUsbPage* CreateUsbMakerPage()
{
    return new CUsbMaker;
}

// The download runner is given the page as its DownloadRunnerHost, so its callbacks land in this
// page's overrides.
CUsbMaker::CUsbMaker() : CUsbPage(IDD_USBMAKER_PAGE), m_runner(*this)
{
}

CUsbMaker::~CUsbMaker()
{
    // Joining here, before any member is destroyed, keeps the workers from running while the
    // members they use are torn down.
    EndWorkers();
}

bool CUsbMaker::EndWorkers()
{
    // The job stops, and each worker ends at its next step. A tool a worker waits for is left
    // running, so the workers end at once; one that still does not end in time is left to the
    // end of the process rather than holding the program open.
    StopJob();
    m_runner.WaitForThreads();
    // One start time is shared by all joins: each join gets what is left of kWorkerEndMs. For
    // example, if the first join takes 1500 ms, the second may take 500, and after 2000 ms every
    // remaining join gets 0.
    const DWORD start = ::GetTickCount();
    bool ended = true;
    // The check ends with the check-progress thread it started.
    for (HANDLE* thread : {&m_hInfoCheckThread, &m_hMakeThread, &m_hLocalPeThread, &m_hInitThread, &m_hConvertThread,
                           &m_hBootTestThread}) {
        // Unsigned subtraction still gives the elapsed time if GetTickCount wraps between the two
        // reads.
        const DWORD waited = ::GetTickCount() - start;
        if (!JoinWorkerThread(*thread, waited < kWorkerEndMs ? kWorkerEndMs - waited : 0)) {
            g_MyLog.Log(1, L"USB page: a worker did not end in %lu ms; left to the end of the program", kWorkerEndMs);
            ended = false;
        }
    }
    // False when at least one worker missed its time.
    return ended;
}

void CUsbMaker::StopJob()
{
    // Set first because the ProcessToolRunner built in the header and PauseUnlessClosing both read
    // it. Nothing here clears it again.
    m_bClosing = true;
    // The guard exists only once a stick has been agreed to, hence the null check.
    if (m_pStickGuard)
        m_pStickGuard->StopJob();
    m_md5.m_bStop = true;
    StopDownloadTask();
}

BOOL CUsbMaker::OnInitDialog()
{
    // The base class runs first so the dialog window exists before child controls are created on
    // it. Returning TRUE lets the dialog set the default focus.
    CUsbPage::OnInitDialog();
    CreateControls();
    return TRUE;
}

void CUsbMaker::CreateControls()
{
    // Pictures, captions and status lines send no commands, so they all take this same id.
    const UINT noId = static_cast<UINT>(-1);
    m_picNoUsb.Create(L"", WS_CHILD | WS_VISIBLE, {30, 44, 478, 244}, this, noId);
    ShowPicture(m_picNoUsb, L"res\\NoneUsb-bg.png");
    // Created visible and then hidden. EnterFace or RefreshUsbList shows it when the list holds no
    // stick.
    m_picNoUsb.ShowWindow(SW_HIDE);
    // The prompt picture is in none of LeaveFace's lists, so it stays visible on every face.
    m_picPrompt.Create(L"", WS_CHILD | WS_VISIBLE, {480, 23, 900, 243}, this, noId);
    ShowPicture(m_picPrompt, L"res\\usbPrompt.png");

    m_txtUsbCaption.Create(L"当前USB设备", WS_CHILD | WS_VISIBLE, {200, 35, 300, 55}, this, noId);
    m_txtUsbCaption.SetTextColor(0x212121);
    m_txtUsbCaption.SetBkColor(RGB(255, 255, 255));
    m_txtUsbCaption.SetFontIndirect(PageFont(-14));

    // This is the same manager that GetSelectedUsbLetters asks for a path's drive letters.
    m_lstUsb.m_pUsbDiskManager = &m_usbDiskManager;
    m_lstUsb.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                        LBS_NOINTEGRALHEIGHT,
                    {30, 58, 478, 244}, this, kUsbListId);

    m_btnShowUsbHdd.Create(L"支持移动硬盘", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {380, 24, 470, 44}, this,
                           kShowUsbHddId);
    m_btnShowUsbHdd.SetSkin(L"res/showusbhdd1.png", L"res/showusbhdd2.png", L"", L"");

    // Table of the four tool buttons along the bottom right, each made with its id, rectangle and
    // two skins in one loop.
    struct ToolButton {
        CxSkinButton& button;
        LPCWSTR text;
        UINT id;
        RECT rect;
        LPCWSTR normal, pressed;
    };
    const ToolButton tools[] = {
        {m_btnInitStick, L"初始化U盘", kInitStickId, {490, 310, 580, 390}, L"res/btnInit1.png", L"res/btnInit2.png"},
        {m_btnUpgrade, L"无损升级", kUpgradeId, {600, 310, 690, 390}, L"res/btnupdate1.png", L"res/btnupdate2.png"},
        {m_btnConvert, L"格式转换", kConvertId, {710, 310, 800, 390}, L"res/btnFormat1.png", L"res/btnFormat2.png"},
        {m_btnHotkey, L"热键查询", kHotkeyId, {820, 310, 910, 390}, L"res/btnSearch1.png", L"res/btnSearch2.png"},
    };
    for (const ToolButton& tool : tools) {
        tool.button.Create(tool.text, WS_CHILD | WS_VISIBLE, tool.rect, this, tool.id);
        tool.button.SetSkin(tool.normal, tool.pressed, L"", L"");
    }

    struct ModeRadio {
        CxSkinButton& button;
        LPCWSTR text;
        UINT id;
        int left;
        LPCWSTR skin;
        LPCWSTR tip;
    };
    const ModeRadio modes[] = {
        {m_btnModeSmart, L"智能模式", kModeSmartId, 60, L"res/usb_auto_", L"依次尝试后面的三种制作模式,直到制作成功"},
        {m_btnModeCompatible, L"兼容模式", kModeCompatibleId, 160, L"res/usb_3p_",
         L"标准UD三分区(前置UD分区,EFI分区后置,中间用户数据分区)制作"},
        {m_btnModeFast, L"极速模式", kModeFastId, 260, L"res/usb_2p_", L"无UD分区,所有启动文件置于EFI分区"},
        {m_btnModeIso, L"ISO模式", kModeIsoId, 360, L"res/usb_iso_",
         L"软碟通直接写入ISO镜像,先尝试高端隐藏,失败后再采用默认写入(无ntfs分区,不可放超4G大文件)"},
    };
    for (const ModeRadio& mode : modes) {
        // WS_GROUP on the first radio starts the group, so the four auto radio buttons exclude
        // each other.
        const DWORD group = mode.id == kModeSmartId ? WS_GROUP : 0;
        mode.button.Create(mode.text, WS_CHILD | WS_VISIBLE | group | BS_AUTORADIOBUTTON,
                           {mode.left, 260, mode.left + 85, 287}, this, mode.id);
        // The prefix gives three skins, for example "res/usb_auto_" becomes "res/usb_auto_1.png",
        // "res/usb_auto_2.png" and "res/usb_auto_3.png".
        const CString skin = mode.skin;
        mode.button.SetSkin(skin + L"1.png", skin + L"2.png", skin + L"3.png", L"");
        mode.button.SetToolTipText(mode.tip);
    }
    // Matches the default of m_nMakeMode, kUsbMakeSmart.
    m_btnModeSmart.SetCheck(BST_CHECKED);

    m_btnMake.Create(L"制作启动U盘", WS_CHILD | WS_VISIBLE, {145, 320, 325, 370}, this, kMakeId);
    m_btnMake.SetSkin(L"res/usbbtnMake1.png", L"res/usbbtnMake2.png", L"res/usbbtnMake3.png", L"res/usbbtnMake4.png");
    m_btnLocalPe.Create(L"安装本地PE", WS_CHILD | WS_VISIBLE, {50, 395, 190, 429}, this, kLocalPeId);
    // Called only after Create, because UpdateLocalPeButton returns early while the button has no
    // window.
    UpdateLocalPeButton();
    m_btnBootTest.Create(L"模拟启动", WS_CHILD | WS_VISIBLE, {350, 395, 460, 429}, this, kBootTestId);
    m_btnBootTest.SetSkin(L"res/virtualtest1.png", L"res/virtualtest2.png", L"res/virtualtest3.png",
                          L"res/virtualtest4.png");
    m_btnUsbOnly.Create(L"仅制作U盘带", WS_CHILD | WS_VISIBLE, {35, 385, 215, 435}, this, kUsbOnlyId);
    m_btnUsbOnly.SetSkin(L"res/usbonly_1.png", L"res/usbonly_2.png", L"res/usbonly_3.png", L"");
    m_btnUsbOnly.ShowWindow(SW_HIDE);
    m_btnMakeWithOs.Create(L"制作U盘带系统", WS_CHILD | WS_VISIBLE, {260, 385, 440, 435}, this, kMakeWithOsId);
    m_btnMakeWithOs.SetSkin(L"res/usbwithos_1.png", L"res/usbwithos_2.png", L"res/usbwithos_3.png", L"");
    m_btnMakeWithOs.ShowWindow(SW_HIDE);

    // Only the height is set; every other field of the font stays zero.
    LOGFONTW tabFont = {};
    tabFont.lfHeight = -11;
    m_radMsdnTab.Create(L"MSDN原版系统", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {150, 8, 270, 28}, this,
                        kMsdnTabId);
    m_radOptimisedTab.Create(L"优化封装版系统", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {270, 8, 390, 28}, this,
                             kOptimisedTabId);
    for (CMyRadioButton* tab : {&m_radMsdnTab, &m_radOptimisedTab}) {
        tab->SetBkColor(RGB(255, 255, 255));
        tab->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        tab->SetLogFont(tabFont);
        tab->ShowWindow(SW_HIDE);
    }
    // Matches the default of m_nOsTab, kMsdnOsTab.
    m_radMsdnTab.SetCheck(BST_CHECKED);

    // Both image lists share one rectangle; EnterFace shows only the one of the current tab.
    m_lstMsdnOs.Create({20, 35, 477, 365}, this, kMsdnListId);
    m_lstMsdnOs.ShowWindow(SW_HIDE);
    m_lstOptimisedOs.Create({20, 35, 477, 365}, this, kOptimisedListId);
    m_lstOptimisedOs.ShowWindow(SW_HIDE);

    // Shown and played only on the busy face, then stopped by LeaveFace.
    m_gifBusy.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {160, 30, 306, 176}, this, noId);
    m_gifBusy.Load(L"res/Loading.gif");
    m_gifBusy.ShowWindow(SW_HIDE);
    // The status lines reach into the prompt picture at their right ends: made after it, they lie
    // below it, and clipped by it their white does not notch its edge.
    const DWORD statusStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_CENTER | SS_CENTERIMAGE;
    m_txtStatusUpper.Create(L"", statusStyle, {10, 180, 490, 205}, this, noId);
    m_txtStatusLower.Create(L"", statusStyle, {5, 215, 495, 240}, this, noId);
    for (CColorText_Static* status : {&m_txtStatusUpper, &m_txtStatusLower}) {
        status->SetTextColor(0x333333);
        status->SetBkColor(RGB(255, 255, 255));
        status->SetFontIndirect(PageFont(-15));
        status->ShowWindow(SW_HIDE);
    }
}

bool CUsbMaker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Each message handled here sets result and returns true; every other message goes to
    // CUsbPage.
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // The background is not erased, because OnPaint fills the whole client area offscreen;
        // erasing first would only flicker.
        result = TRUE;
        return true;
    case WM_DOWNLOAD_EVENT:
        // Download events are posted to the page, so the runner handles them on the page's thread.
        m_runner.OnDownloadEvent(wParam, lParam);
        result = 0;
        return true;
    case WM_USB_PAGE_STATE:
        // wParam and lParam carry the state and refresh that SetPageState sent.
        ApplyPageState(static_cast<int>(wParam), static_cast<BOOL>(lParam));
        result = 0;
        return true;
    case WM_USB_LOCAL_PE_BUTTON:
        UpdateLocalPeButton();
        result = 0;
        return true;
    case WM_COMMAND:
        // The list box's own notifications (selection, focus) are not commands of the page.
        if (HIWORD(wParam) == BN_CLICKED && OnCommand(LOWORD(wParam))) {
            result = 0;
            return true;
        }
        break;
    }
    return CUsbPage::OnMessage(message, wParam, lParam, result);
}

void CUsbMaker::OnPaint()
{
    // The atomic face is read once, so the whole paint uses one face even if a worker changes it
    // meanwhile.
    const int face = m_nPageState;
    const HWND page = m_hWnd;
    PaintOffscreen(m_hWnd, [face, page](HDC dc, const RECT& client) {
        RECT window;
        ::GetWindowRect(page, &window);
        // The edges are placed from the window rectangle's size, while the fill uses the client
        // rectangle.
        const int width = window.right - window.left;
        const int height = window.bottom - window.top;
        ::SetBkMode(dc, TRANSPARENT);
        // COLORREF is 0x00BBGGRR, so the 0xFF0000 below is blue and 0x212121 is a dark grey.
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        ::FillRect(dc, &client, white);
        ::DeleteObject(white);
        // A one-pixel frame on the left, bottom and right; the header above closes the top.
        HBRUSH edge = ::CreateSolidBrush(0xFF0000);
        // The DC's original brush is kept here and restored at the end, after the frames are drawn
        // with NULL_BRUSH.
        HGDIOBJ oldBrush = ::SelectObject(dc, edge);
        ::PatBlt(dc, 0, 0, 1, height, PATCOPY);
        ::PatBlt(dc, 0, height - 1, width, 1, PATCOPY);
        ::PatBlt(dc, width - 1, 0, 1, height, PATCOPY);
        ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::DeleteObject(edge);
        // The busy face draws no frame.
        if (face == kUsbPageSelection) {
            DrawFrame(dc, kListFrame);
        } else if (face == kUsbPageOsChoice) {
            LOGFONTW logFont = PageFont(-13);
            HFONT font = ::CreateFontIndirectW(&logFont);
            // The font is selected only for the title, then deselected before DeleteObject so a
            // font still in the DC is never deleted.
            HGDIOBJ oldFont = ::SelectObject(dc, font);
            ::SetTextColor(dc, 0x212121);
            RECT title = kOsChoiceTitle;
            ::DrawTextW(dc, L"请选择系统", -1, &title, DT_VCENTER | DT_WORDBREAK);
            ::SelectObject(dc, oldFont);
            ::DeleteObject(font);
            DrawFrame(dc, kOsChoiceFrame);
        }
        ::SelectObject(dc, oldBrush);
    });
}

void CUsbMaker::SetPageState(int state, BOOL refresh)
{
    // Before the window exists there is no face to change.
    if (!m_hWnd)
        return;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        // The animation's timer and the list belong to the page's thread.
        SendMessage(WM_USB_PAGE_STATE, static_cast<WPARAM>(state), refresh);
        return;
    }
    ApplyPageState(state, refresh);
}

void CUsbMaker::ApplyPageState(int state, BOOL refresh)
{
    // A repeated state is ignored, so a second refresh of the selection does not re-read the list.
    if (state == m_nPageState)
        return;
    LeaveFace(m_nPageState);
    // Stored before EnterFace because RefreshUsbList returns early unless m_nPageState is already
    // the selection.
    m_nPageState = state;
    EnterFace(state, refresh);
    // RDW_ALLCHILDREN and RDW_UPDATENOW repaint the page and its controls at once, with the new
    // face's frame.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CUsbMaker::LeaveFace(int state)
{
    switch (state) {
    case kUsbPageSelection:
        for (CWnd* control : std::initializer_list<CWnd*>{
                 &m_picNoUsb, &m_lstUsb, &m_btnShowUsbHdd, &m_btnMake, &m_btnInitStick, &m_btnConvert, &m_btnHotkey,
                 &m_btnLocalPe, &m_btnBootTest, &m_btnModeSmart, &m_btnModeCompatible, &m_btnModeFast, &m_btnModeIso,
                 &m_btnUpgrade})
            control->ShowWindow(SW_HIDE);
        break;
    case kUsbPageOsChoice:
        m_radMsdnTab.ShowWindow(SW_HIDE);
        m_radOptimisedTab.ShowWindow(SW_HIDE);
        m_btnMakeWithOs.ShowWindow(SW_HIDE);
        m_btnUsbOnly.ShowWindow(SW_HIDE);
        // ListOfTab may return null, and then no list is hidden.
        if (CMyUsbOsListbox* list = ListOfTab(m_nOsTab))
            list->ShowWindow(SW_HIDE);
        break;
    case kUsbPageBusy:
        m_gifBusy.ShowWindow(SW_HIDE);
        // Stopped as well as hidden, so the animation does not keep running behind other faces.
        m_gifBusy.Stop();
        m_txtStatusUpper.ShowWindow(SW_HIDE);
        m_txtStatusLower.ShowWindow(SW_HIDE);
        break;
    }
}

void CUsbMaker::EnterFace(int state, BOOL refresh)
{
    switch (state) {
    case kUsbPageBusy:
        m_gifBusy.ShowWindow(SW_SHOW);
        m_gifBusy.Play();
        m_txtStatusUpper.ShowWindow(SW_SHOW);
        m_txtStatusLower.ShowWindow(SW_SHOW);
        break;
    case kUsbPageOsChoice:
        m_btnMakeWithOs.ShowWindow(SW_SHOW);
        m_btnUsbOnly.ShowWindow(SW_SHOW);
        if (!m_bHideOsTabs)
            ShowOsTabs();
        // The visible list takes the focus so the keyboard moves through the images.
        if (CMyUsbOsListbox* list = ListOfTab(m_nOsTab)) {
            list->ShowWindow(SW_SHOW);
            list->SetFocus();
        }
        break;
    case kUsbPageSelection:
        for (CWnd* control : std::initializer_list<CWnd*>{
                 &m_btnShowUsbHdd, &m_btnMake, &m_btnInitStick, &m_btnConvert, &m_btnHotkey, &m_btnLocalPe,
                 &m_btnBootTest, &m_btnModeSmart, &m_btnModeCompatible, &m_btnModeFast, &m_btnModeIso, &m_btnUpgrade})
            control->ShowWindow(SW_SHOW);
        // With refresh the list is re-read. Without it, the list's current contents decide whether
        // the list or the no-USB picture is shown.
        if (refresh) {
            RefreshUsbList();
        } else {
            const bool listed = m_lstUsb.GetCount() > 0;
            m_lstUsb.ShowWindow(listed ? SW_SHOW : SW_HIDE);
            m_picNoUsb.ShowWindow(listed ? SW_HIDE : SW_SHOW);
        }
        // Only entering the selection face clears the busy flag that IsBusy reports.
        m_bPageBusy = FALSE;
        break;
    }
}

void CUsbMaker::EnableDiskButtons(BOOL enable)
{
    // These five buttons act on the selected stick; the mode radios, hotkey and local-PE buttons
    // are not affected.
    for (CxSkinButton* button : {&m_btnMake, &m_btnInitStick, &m_btnConvert, &m_btnBootTest, &m_btnUpgrade})
        button->EnableWindow(enable);
}

void CUsbMaker::RefreshUsbList()
{
    // A refresh on any other face would show selection controls over that face.
    if (!m_hWnd || m_nPageState != kUsbPageSelection)
        return;
    // The disk buttons stay disabled while the list refills and are enabled again only when at
    // least one stick is listed.
    EnableDiskButtons(FALSE);
    m_lstUsb.Refresh(m_bShowUsbHdd);
    if (m_lstUsb.GetCount() <= 0) {
        m_picNoUsb.ShowWindow(SW_SHOW);
        m_lstUsb.ShowWindow(SW_HIDE);
        m_txtUsbCaption.ShowWindow(SW_HIDE);
        return;
    }
    m_picNoUsb.ShowWindow(SW_HIDE);
    m_lstUsb.ShowWindow(SW_SHOW);
    m_txtUsbCaption.ShowWindow(SW_SHOW);
    // The first stick is selected, so the disk buttons always have a target.
    m_lstUsb.SetCurSel(0);
    m_lstUsb.Invalidate();
    EnableDiskButtons(TRUE);
}

void CUsbMaker::UpdateLocalPeButton()
{
    // The button's window may not exist yet when this is called from OnInitDialog's order or from
    // a worker.
    if (!m_btnLocalPe.m_hWnd)
        return;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        // The button paints its pictures on the page's thread: they change there.
        SendMessage(WM_USB_LOCAL_PE_BUTTON, 0, 0);
        return;
    }
    // The app-wide installed flag chooses between the two skin sets, "R" when installed and "I"
    // otherwise.
    if (theApp.m_bLocalPeInstalled)
        m_btnLocalPe.SetSkin(L"res/localpe_R_1.png", L"res/localpe_R_2.png", L"res/localpe_R_3.png", L"");
    else
        m_btnLocalPe.SetSkin(L"res/localpe_I_1.png", L"res/localpe_I_2.png", L"res/localpe_I_3.png", L"");
}

CString CUsbMaker::GetSelectedUsbLetters()
{
    CString letters;
    const int selected = m_lstUsb.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected, and then the result is empty.
    if (selected < 0)
        return letters;
    CString path;
    m_lstUsb.GetText(selected, path);
    // The disk manager maps the list's text for the stick to its letters and appends them, for
    // example "E:F:"; an empty text adds nothing.
    if (!path.IsEmpty())
        m_usbDiskManager.AppendDiskLettersByPath(path, letters);
    return letters;
}
