#pragma once
// The USB maker's list of USB disks: an owner-drawn list box whose rows hold the disks' device
// paths and show, beside a check picture, "letters (hdN)model (size)". The owner sets the
// inventory, calls Refresh and selects a row; it reads the selected row's text, the device path.
#include "classlib/CFont.h"
#include "classlib/CListBox.h"
#include "classlib/CString.h"
#include "controls/ScaledPictures.h"
#include "controls/SkinPicture.h"

class CUsbDiskManager;

class CMyusbListbox : public CListBox {
public:
    enum { kRowHeight = 30 };
    static constexpr COLORREF kSelectedFill = RGB(238, 242, 245);
    static constexpr COLORREF kTextColor = RGB(103, 103, 103);

    CMyusbListbox();
    ~CMyusbListbox() override;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // Re-reads the inventory and lists every disk with a medium: sticks and card readers with a
    // card, and USB hard disks only when allDisks is set.
    void Refresh(BOOL allDisks);
    // A row's device path becomes its description; a path the inventory no longer has stays.
    void FormatItemText(CString& text);
    // The disk's letters as last read, joined without separator ("E:F:"); empty when none.
    CString GetDriveLetters(int diskNumber);

    CUsbDiskManager* m_pUsbDiskManager = nullptr;   // the owner's, not owned
    CString m_strItemText;
    CSkinPicture m_imgUnselected;
    CSkinPicture m_imgSelected;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CFont m_font;
    CScaledPictures m_pictures;
};
