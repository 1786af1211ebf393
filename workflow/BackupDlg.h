#pragma once
// Step 2 of the wizard: which of the user's desktop, documents and favourites the final step
// keeps in the download folder over the reinstall.
#include "controls/HyperLink.h"
#include "controls/xSkinButton.h"
#include "workflow/PageDlg.h"
#include "workflow/WizardStepBar.h"

class CbackupDlg : public CPageDlg {
public:
    enum {
        kNextId = 10109, kBackId = 10112, kFolderLinkId = 10141, kSelectAllId = 1023,
        kDesktopId = 1020, kDocumentsId = 1021, kFavoritesId = 1022,
    };

    CbackupDlg();
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Whether the user folder (0 desktop, 1 documents, 2 favourites) is ticked to be kept.
    bool IsFolderKept(WPARAM folder);
    // The backup folder's link: its text and the folder it opens.
    void ShowFolderLink(const CString& folder);

    CxSkinButton m_btnNext, m_btnBack;
    CHyperLink m_linkBackupDir;
    int m_nStep = 2;
    WizardStepBar m_stepBar;
    CxSkinButton m_chkDesktop, m_chkDocuments, m_chkFavorites;
    CxSkinButton m_chkSelectAll;

private:
    void OnPaint();
    void OnSelectAll();
};
