/*
 * Builds the wizard's backup page and handles its input. OnInitDialog creates the next and back
 * buttons, the step bar, the folder link and four skinned check boxes. OnMessage turns button
 * clicks into WM_WIZARD_STEP requests to the main window. IsFolderKept and ShowFolderLink let the
 * main window read the folder boxes and set the link. Painting is done off-screen: a background,
 * the page title, and a white rounded panel behind the boxes.
 */
#include "workflow/BackupDlg.h"
#include "resources/resource.h"
#include "workflow/PagePaint.h"

CbackupDlg::CbackupDlg() : CPageDlg(IDD_BACKUP_PAGE)
{
}

BOOL CbackupDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    // The rectangles are client coordinates. Each control ID comes from the class enum, so
    // OnMessage can tell the buttons apart.
    m_btnNext.Create(L"下一步", WS_CHILD | WS_VISIBLE, {760, 380, 880, 420}, this, kNextId);
    m_btnNext.SetSkin(L"res/next1.png", L"res/next2.png", L"res/next3.png", L"");
    m_btnBack.Create(L"上一步", WS_CHILD | WS_VISIBLE, {600, 380, 720, 420}, this, kBackId);
    m_btnBack.SetSkin(L"res/back1.png", L"res/back2.png", L"res/back3.png", L"");

    CreateWizardStepBar(*this, m_stepBar, m_nStep);

    // The main window hands it the folder (ShowFolderLink) once the download folder is chosen.
    m_linkBackupDir.Create(L"", WS_CHILD | WS_VISIBLE, {310, 60, 810, 85}, this, kFolderLinkId);
    // A negative lfHeight requests a character height of 15 pixels rather than a cell height.
    LOGFONTW font = {};
    font.lfHeight = -15;
    font.lfUnderline = TRUE;
    ::lstrcpyW(font.lfFaceName, L"微软雅黑");
    m_linkBackupDir.SetFontIndirect(font);

    m_chkSelectAll.Create(L"全选", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {250, 55, 300, 85}, this, kSelectAllId);
    m_chkSelectAll.SetSkin(L"res/selectall1.png", L"res/selectall2.png", L"", L"");
    m_chkDesktop.Create(L"桌面", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {330, 160, 430, 240}, this, kDesktopId);
    m_chkDesktop.SetSkin(L"res/p1_1.png", L"res/p1_2.png", L"", L"");
    m_chkDocuments.Create(L"我的文档", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {510, 160, 610, 240}, this,
                          kDocumentsId);
    m_chkDocuments.SetSkin(L"res/p2_1.png", L"res/p2_2.png", L"", L"");
    m_chkFavorites.Create(L"收藏夹", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {690, 160, 790, 240}, this,
                          kFavoritesId);
    m_chkFavorites.SetSkin(L"res/p3_1.png", L"res/p3_2.png", L"", L"");
    return TRUE;
}

bool CbackupDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_COMMAND:
        // Only clicks are handled here; any other notification goes on to CPageDlg.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kNextId:
            ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 1);
            return true;
        case kBackId:
            ::SendMessageW(MainWindow(), WM_WIZARD_STEP, IDD_BACKUP_PAGE, 0);
            return true;
        case kSelectAllId:
            OnSelectAll();
            return true;
        }
        break;
    }
    // Clicks on the three folder boxes also end up here: as auto check boxes they toggle
    // themselves, and nothing is kept in sync with the select-all box.
    return CPageDlg::OnMessage(message, wParam, lParam, result);
}

bool CbackupDlg::IsFolderKept(WPARAM folder)
{
    CxSkinButton* boxes[] = {&m_chkDesktop, &m_chkDocuments, &m_chkFavorites};
    // Index 3 or more returns false before the array is read. Any state other than unchecked
    // counts as kept, so an indeterminate box keeps its folder. For example, 1 with the documents
    // box ticked gives true.
    return folder < 3 && boxes[folder]->SendMessage(BM_GETCHECK) != BST_UNCHECKED;
}

void CbackupDlg::ShowFolderLink(const CString& folder)
{
    m_linkBackupDir.SetWindowText(L"备份路径:" + folder);
    m_linkBackupDir.SetURL(L"点击打开备份目录", folder, CHyperLink::kOpenFolder);
}

void CbackupDlg::OnSelectAll()
{
    // The click has already toggled the box; a single folder box never changes it back.
    const WPARAM check = m_chkSelectAll.SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    m_chkDesktop.SendMessage(BM_SETCHECK, check);
    m_chkDocuments.SendMessage(BM_SETCHECK, check);
    m_chkFavorites.SendMessage(BM_SETCHECK, check);
}

void CbackupDlg::OnPaint()
{
    PaintOffscreen(m_hWnd, [](HDC dc, const RECT& client) {
        PaintWizardPageBackground(dc, client);
        DrawPageTitle(dc, L"备份资料", {233, 20, 353, 45});
        // The pen is created on every paint and deleted only after the old pen and brush are
        // selected back, because a pen still selected into a DC must not be deleted.
        HPEN grey = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HGDIOBJ oldPen = ::SelectObject(dc, grey);
        // The stock white brush fills the panel. Stock objects are restored but never deleted.
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::RoundRect(dc, 240, 90, 880, 352, 8, 8);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(grey);
    });
}
