#pragma once
// The tutorial page: one picture over the whole page.
#include "controls/PicStaticCtrl.h"
#include "workflow/PageDlg.h"

class CManualDlg : public CPageDlg {
public:
    CManualDlg();
    BOOL OnInitDialog() override;

    CPicStaticCtrl m_picManual;
};
