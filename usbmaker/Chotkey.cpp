/*
 * Shows a fixed 720 by 400 dialog with a skinned background, a close button and three radio-style
 * tab buttons, each tab owning one picture over the same rectangle. OnInitDialog creates every
 * control from kTabs and hides all pictures but the current tab's. OnMessage sends button clicks
 * to the tab handlers, and SwitchToTab swaps which picture is visible. m_nCurrentTab, counted from
 * 1, ties the 0-based picture array to the shown tab.
 */
#include "usbmaker/Chotkey.h"
#include <cstdlib>
#include "controls/SkinImage.h"
#include "resources/resource.h"

namespace {
const int kWidth = 720;
const int kHeight = 400;
// All bits set: the pictures get an id that none of the click cases in OnMessage matches.
const UINT kNoId = static_cast<UINT>(-1);

struct TabFace {
    const wchar_t* caption;
    RECT button;
    const wchar_t* normal;
    const wchar_t* down;
    const wchar_t* over;
    const wchar_t* picture;
};
const TabFace kTabs[Chotkey::kTabCount] = {
    {L"组装机", {0, 60, 134, 100}, L"res/3_btn1_1.png", L"res/3_btn1_2.png", L"res/3_btn1_3.png", L"res\\3_list1.png"},
    {L"笔记本", {134, 60, 268, 100}, L"res/3_btn2_1.png", L"res/3_btn2_2.png", L"res/3_btn2_3.png", L"res\\3_list2.png"},
    {L"品牌电脑", {268, 60, 402, 100}, L"res/3_btn3_1.png", L"res/3_btn3_2.png", L"res/3_btn3_3.png",
     L"res\\3_list3.png"},
};
const RECT kPictureRect = {14, 113, 706, 386};

// A missing entry leaves the picture empty, without a message.
void CreatePicture(CPicStaticCtrl& picture, const RECT& rect, CWnd* parent, const wchar_t* skin)
{
    picture.Create(L"", WS_CHILD | WS_VISIBLE, rect, parent, kNoId);
    int size = 0;
    BYTE* bytes = LoadSkinData(skin, &size);
    if (bytes)
        picture.SetImage(bytes, size);
    // Reached on both paths; std::free of a null pointer does nothing.
    std::free(bytes);
}
}  // namespace

Chotkey::Chotkey(CWnd* pParent) : CDialogEx(IDD_HOTKEY_DIALOG, pParent)
{
}

BOOL Chotkey::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);

    CreatePicture(m_picBackground, {0, 0, kWidth, kHeight}, this, L"res\\3_bg.png");
    // Disabled so that the background, made first and covering the whole dialog, takes no mouse
    // input.
    m_picBackground.EnableWindow(FALSE);

    m_btnClose.Create(L"关闭", WS_CHILD | WS_VISIBLE, {687, 0, 720, 30}, this, kCloseId);
    m_btnClose.SetSkin(L"res/4_Close_1.png", L"res/4_Close_2.png", L"res/4_Close_3.png", L"");

    for (int i = 0; i < kTabCount; ++i) {
        // WS_GROUP on the first button starts one radio group, so the three auto radio buttons
        // uncheck one another.
        const DWORD group = i == 0 ? WS_GROUP : 0;
        m_btnTabs[i].Create(kTabs[i].caption, WS_CHILD | WS_VISIBLE | group | BS_AUTORADIOBUTTON, kTabs[i].button,
                            this, kTab1Id + i);
        m_btnTabs[i].SetSkin(kTabs[i].normal, kTabs[i].down, kTabs[i].over, L"");
    }
    m_btnTabs[0].SetCheck(BST_CHECKED);

    for (int i = 0; i < kTabCount; ++i) {
        CreatePicture(m_picTabs[i], kPictureRect, this, kTabs[i].picture);
        // With m_nCurrentTab at its initial 1, only picture index 0 stays shown.
        if (i + 1 != m_nCurrentTab)
            m_picTabs[i].ShowWindow(SW_HIDE);
    }
    return TRUE;
}

bool Chotkey::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kTab1Id:
            OnTab1();
            return true;
        case kTab2Id:
            OnTab2();
            return true;
        case kTab3Id:
            OnTab3();
            return true;
        case kCloseId:
            OnCloseButton();
            return true;
        }
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void Chotkey::SwitchToTab(int tab)
{
    // A click on the tab already shown does nothing; going from tab 1 to tab 3 hides m_picTabs[0]
    // and shows m_picTabs[2].
    if (tab == m_nCurrentTab)
        return;
    m_picTabs[m_nCurrentTab - 1].ShowWindow(SW_HIDE);
    m_picTabs[tab - 1].ShowWindow(SW_SHOW);
    m_nCurrentTab = tab;
}
