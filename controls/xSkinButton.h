#pragma once
// An owner-drawn button that shows one of four skin images (normal, pressed, hover, disabled)
// and behaves as a push button, a check box or a radio button, by the style it was made with.
#include "classlib/CButton.h"
#include "classlib/CString.h"
#include "controls/ControlToolTip.h"
#include "classlib/GdiPlus.h"
#include "controls/SkinButtonFace.h"
#include "controls/SkinPicture.h"

// Posted to the other radio buttons of a group when one of them becomes checked.
constexpr UINT WM_SKIN_RADIO_UNCHECK = WM_USER + 0x100;

class CxSkinButton : public CButton {
public:
    CxSkinButton() = default;

    // Hover and disabled images are optional: an empty name leaves them out. Each image is
    // decoded when the button first shows it.
    void SetSkin(const CString& normal, const CString& pressed, const CString& hover, const CString& disabled);
    void SetToolTipText(LPCWSTR text);

    int GetKind() const { return m_nKind; }
    bool IsHover() const { return m_bHover != 0; }
    CControlToolTip& GetToolTip() { return m_tooltip; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool PrintsLikeItPaints() const override { return true; }

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    bool IsCursorOverButton(POINT screenPoint) const;
    void OnMouseMove(POINT point);
    void OnLButtonDown();
    void OnLButtonUp(POINT point);
    void OnKeyDown(UINT key);
    void OnSetCheck(WPARAM check);

    BYTE m_bChecked = 0;
    int m_nKind = kSkinPushButton;
    BYTE m_bHover = 0;
    BYTE m_bHeld = 0;
    CControlToolTip m_tooltip;
    CSkinPicture m_normal;
    CSkinPicture m_pressed;
    CSkinPicture m_disabled;
    CSkinPicture m_hover;
    Gdiplus::Image* m_pCurrent = nullptr;   // chosen by the last drawing, not owned
    BOOL m_bCheckOrRadio = FALSE;
};
