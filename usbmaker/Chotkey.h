#pragma once
// The boot-hotkey help: which key opens the boot menu of a computer, so that a freshly made stick
// can be chosen at start-up. Three tabs (self-assembled computers, notebooks, branded computers),
// each showing one key table picture of the resource pack.
#include "classlib/CDialogEx.h"
#include "controls/PicStaticCtrl.h"
#include "controls/xSkinButton.h"

class Chotkey : public CDialogEx {
public:
    enum { kTab1Id = 10104, kTab2Id = 10105, kTab3Id = 10106, kCloseId = 10107, kTabCount = 3 };

    explicit Chotkey(CWnd* pParent);
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    CxSkinButton m_btnClose;
    CxSkinButton m_btnTabs[kTabCount];
    CPicStaticCtrl m_picBackground;
    CPicStaticCtrl m_picTabs[kTabCount];
    // 1 to 3: the tab whose picture is shown.
    int m_nCurrentTab = 1;

private:
    void OnTab1() { SwitchToTab(1); }
    void OnTab2() { SwitchToTab(2); }
    void OnTab3() { SwitchToTab(3); }
    void OnCloseButton() { OnOK(); }
    // The radio state of the tab buttons is kept by the buttons themselves.
    void SwitchToTab(int tab);
};
