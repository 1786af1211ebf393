#pragma once
// Step 3 of the wizard: one Windows image from the catalogue, in one of two lists ("msdn原版系统"
// and "优化封装版"). Next stores the choice in the application and starts the download
// preparation.
#include "controls/MyOsCatListbox.h"
#include "controls/xSkinButton.h"
#include "workflow/PageDlg.h"
#include "workflow/WizardStepBar.h"

class COsSelectDlg : public CPageDlg {
public:
    enum {
        kMsdnListId = 500, kDiyListId = 501, kMsdnTabId = 502, kDiyTabId = 503, kNextId = 10109, kBackId = 10112,
        kNoTab = 0, kMsdnTab = 1, kDiyTab = 2,
    };

    COsSelectDlg();
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Fills both lists from the catalogue and shows the tabs that the settings ask for.
    void FillOsLists();

    CxSkinButton m_btnNext, m_btnBack, m_btnMsdnTab, m_btnDiyTab;
    int m_nCurrentTab = kMsdnTab;
    CMyOsCatListbox m_listMsdn, m_listDiy;
    int m_nStep = 3;
    WizardStepBar m_stepBar;

private:
    void OnPaint();
    void OnNext();
    void OnTab(int tab);
    CMyOsCatListbox* ListOfTab(int tab);
    // The id is an image of that tab's list (any image when no tab is visible).
    static bool NamesImageOfTab(int tab, int id);
    CxSkinButton* ButtonOfTab(int tab);
    void FillList(CMyOsCatListbox& list, CArray<COsCatInfo, COsCatInfo&>& categories, int firstImage, int endImage);
};
