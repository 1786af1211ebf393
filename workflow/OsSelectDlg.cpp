/*
 * Lets the user pick an OS image from one of two lists that share one place on the page. The first
 * m_nMsdnImageCount entries of the application's image array go to the MSDN list and the rest to
 * the DIY list. FillOsLists orders and shows the tab buttons from the settings and fills both
 * lists, and OnTab switches the visible list, recorded in m_nCurrentTab. OnNext takes the visible
 * list's selection, checks that it names an image of that tab, stores tab and index in the
 * application, then asks the main window to move on and start download preparation.
 */
#include "workflow/OsSelectDlg.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "resources/resource.h"
#include "workflow/PagePaint.h"

COsSelectDlg::COsSelectDlg() : CPageDlg(IDD_OSSELECT_PAGE)
{
}

BOOL COsSelectDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    // MSDN starts checked with its list visible; FillOsLists may later reorder, hide or switch the
    // tabs.
    m_btnMsdnTab.Create(L"msdn原版系统", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {380, 10, 540, 35}, this,
                        kMsdnTabId);
    m_btnMsdnTab.SetSkin(L"res/msdnos_1.png", L"res/msdnos_2.png", L"res/msdnos_3.png", L"");
    m_btnDiyTab.Create(L"优化封装版", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {540, 10, 700, 35}, this, kDiyTabId);
    m_btnDiyTab.SetSkin(L"res/diyos_1.png", L"res/diyos_2.png", L"res/diyos_3.png", L"");
    m_btnMsdnTab.SetCheck(BST_CHECKED);

    m_btnNext.Create(L"下一步", WS_CHILD | WS_VISIBLE | WS_GROUP, {760, 405, 880, 445}, this, kNextId);
    m_btnNext.SetSkin(L"res/next1.png", L"res/next2.png", L"res/next3.png", L"");
    m_btnBack.Create(L"上一步", WS_CHILD | WS_VISIBLE, {600, 405, 720, 445}, this, kBackId);
    m_btnBack.SetSkin(L"res/back1.png", L"res/back2.png", L"res/back3.png", L"");

    CreateWizardStepBar(*this, m_stepBar, m_nStep);

    // Both lists share one rectangle, and only the current tab's list is shown.
    m_listMsdn.Create({240, 35, 870, 385}, this, kMsdnListId);
    m_listDiy.Create({240, 35, 870, 385}, this, kDiyListId);
    m_listDiy.ShowWindow(SW_HIDE);
    return TRUE;
}

bool COsSelectDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kNextId:
            OnNext();
            return true;
        case kBackId:
            ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_OSSELECT_PAGE, 0);
            return true;
        case kMsdnTabId:
            OnTab(kMsdnTab);
            return true;
        case kDiyTabId:
            OnTab(kDiyTab);
            return true;
        }
        break;
    }
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

void COsSelectDlg::OnPaint()
{
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
        PaintWizardPageBackground(dc, client);
        DrawPageTitle(dc, L"请选择系统", {240, 5, 360, 30});
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, 239, 34, 871, 386);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
    });
}

CMyOsCatListbox* COsSelectDlg::ListOfTab(int tab)
{
    // Any other tab value, such as kNoTab, gives null, and callers test for it.
    return tab == kMsdnTab ? &m_listMsdn : tab == kDiyTab ? &m_listDiy : nullptr;
}

CxSkinButton* COsSelectDlg::ButtonOfTab(int tab)
{
    return tab == kMsdnTab ? &m_btnMsdnTab : tab == kDiyTab ? &m_btnDiyTab : nullptr;
}

void COsSelectDlg::OnTab(int tab)
{
    // A click on the current tab does nothing.
    if (m_nCurrentTab == tab)
        return;
    if (CMyOsCatListbox* shown = ListOfTab(m_nCurrentTab))
        shown->ShowWindow(SW_HIDE);
    CMyOsCatListbox* list = ListOfTab(tab);
    list->ShowWindow(SW_SHOWNORMAL);
    list->SetFocus();
    m_nCurrentTab = tab;
}

void COsSelectDlg::OnNext()
{
    CVarnixApp& app = theApp;
    int chosen = app.m_nSelectedOs;   // no visible tab: the choice stays as it was
    if (CMyOsCatListbox* list = ListOfTab(m_nCurrentTab))
        chosen = list->m_nSelectedId;
    // A list without images preselects an index that names none of its images (nothing, or the
    // other list's first): the download page must never get one, so Next does not move on.
    if (!NamesImageOfTab(m_nCurrentTab, chosen)) {
        g_MyLog.Log(1, L"OS choice: list %d has no image to choose (%d); staying", m_nCurrentTab, chosen);
        return;
    }
    // Tab and index are stored together, and only after the check, so the download page reads a
    // matching pair.
    app.m_nOsListTab = m_nCurrentTab;
    app.m_nSelectedOs = chosen;
    ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_OSSELECT_PAGE, 1);
    ::SendMessageW(MainWindow(), WM_START_DOWNLOAD_PREPARE, 0, 0);
}

bool COsSelectDlg::NamesImageOfTab(int tab, int id)
{
    const CVarnixApp& app = theApp;
    const int imageCount = static_cast<int>(app.m_arrOsImages.GetSize());
    // The MSDN count is capped at the image count. With 5 images and a count of 3, MSDN ids are
    // 0..2 and DIY ids 3..4; with a count of 7, MSDN takes 0..4 and DIY has none.
    const int msdnCount = app.m_nMsdnImageCount < imageCount ? app.m_nMsdnImageCount : imageCount;
    if (tab == kMsdnTab)
        return id >= 0 && id < msdnCount;
    if (tab == kDiyTab)
        return id >= msdnCount && id < imageCount;
    // With no tab, any index inside the image array is accepted.
    return id >= 0 && id < imageCount;
}

void COsSelectDlg::FillList(CMyOsCatListbox& list, CArray<COsCatInfo, COsCatInfo&>& categories, int firstImage,
                            int endImage)
{
    CVarnixApp& app = theApp;
    for (int c = 0; c < categories.GetSize(); ++c) {
        // Disabled categories get no header, but header ids still use the category index, so the
        // ids skip over them.
        if (!categories[c].enabled)
            continue;
        auto* header = new OSCATLIST_ITEM;
        header->nHeight = OSCATLIST_HEADER_HEIGHT;
        header->nKind = OSCATLIST_KIND_HEADER;
        header->nId = c + OSCATLIST_HEADER_ID_BASE;
        header->nSpare2 = 1;
        // Items point into the application's arrays rather than holding copies, so those arrays
        // must stay in place while the lists show them.
        header->pData = &categories[c];
        list.m_arrAllItems.Add(header);
        ++list.m_nHeaderCount;
    }
    for (int i = firstImage; i < endImage; ++i) {
        auto* item = new OSCATLIST_ITEM;
        item->nHeight = OSCATLIST_IMAGE_HEIGHT;
        item->nKind = OSCATLIST_KIND_IMAGE;
        item->nId = i;
        item->nSpare2 = 1;
        item->pData = &app.m_arrOsImages[i];
        list.m_arrAllItems.Add(item);
    }
    // The first image of the range is preselected; for an empty range that index lies outside it,
    // and NamesImageOfTab refuses it.
    list.m_nSelectedId = firstImage;
    list.Rebuild();
}

void COsSelectDlg::FillOsLists()
{
    CVarnixApp& app = theApp;
    m_listMsdn.RemoveAllItems();
    m_listDiy.RemoveAllItems();

    // The tabs in the order and visibility of the settings ("mf" / "11").
    int shown = 0;
    int firstTab = kNoTab;
    CxSkinButton* lastShown = nullptr;
    for (int i = 0; i < 2; ++i) {
        // Letter i of the order mask picks the tab for slot i ('m' MSDN, 'f' DIY); a missing or
        // other letter skips the slot.
        const wchar_t letter = i < app.m_strOrderMask.GetLength() ? app.m_strOrderMask[i] : L'\0';
        const int tab = letter == L'm' ? kMsdnTab : letter == L'f' ? kDiyTab : kNoTab;
        CxSkinButton* button = ButtonOfTab(tab);
        if (!button)
            continue;
        // Flag i must be '1' for that tab to show, so a short flag string hides it.
        const bool visible = i < app.m_strOrderFlags.GetLength() && app.m_strOrderFlags[i] == L'1';
        if (!visible) {
            button->ShowWindow(SW_HIDE);
            continue;
        }
        // Visible tabs are packed from x 380 in steps of 160, so "fm" with "11" puts DIY first.
        // The first visible tab is checked and becomes the tab to show.
        button->SetWindowPos(nullptr, 380 + 160 * shown, 10, 160, 25, SWP_NOZORDER | SWP_SHOWWINDOW);
        if (shown == 0) {
            button->SendMessage(BM_SETCHECK, TRUE);
            firstTab = tab;
        }
        lastShown = button;
        ++shown;
    }
    // A lone visible tab is hidden too when the setting asks for it, while its list still shows.
    if (shown == 1 && app.m_bHideSingleTitle && lastShown)
        lastShown->ShowWindow(SW_HIDE);

    const int msdnCount = static_cast<int>(app.m_nMsdnImageCount);
    const int imageCount = static_cast<int>(app.m_arrOsImages.GetSize());
    // The split matches NamesImageOfTab: the MSDN range is capped at the image count, while the
    // DIY range starts at the uncapped count and is empty when that count reaches past the array.
    FillList(m_listMsdn, app.m_arrMsdnCategories, 0, msdnCount < imageCount ? msdnCount : imageCount);
    FillList(m_listDiy, app.m_arrDiyCategories, msdnCount, imageCount);

    // With no visible tab, firstTab is kNoTab: both lists end up hidden, and OnNext keeps the
    // earlier choice.
    if (m_nCurrentTab != firstTab) {
        if (CMyOsCatListbox* current = ListOfTab(m_nCurrentTab))
            current->ShowWindow(SW_HIDE);
        if (CMyOsCatListbox* list = ListOfTab(firstTab)) {
            list->ShowWindow(SW_SHOW);
            list->SetFocus();
        }
        m_nCurrentTab = firstTab;
    }
}
