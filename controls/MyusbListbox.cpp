/*
 * Shows the disks of the USB disk inventory in an owner-drawn list box. Refresh re-reads the
 * inventory and stores each qualifying disk's device path as the row's string. On each draw,
 * FormatItemText looks the path up again and turns it into drive letters, disk number, model and
 * size. The shown text therefore follows the inventory as last read, while the row keeps the bare
 * path. Rows are 30 pixels high, kept in inventory order, and drawn with a check picture that
 * follows the selection.
 */
#include "controls/MyusbListbox.h"
#include "classlib/CDC.h"
#include "disk/DiskSizeText.h"
#include "disk/UsbDiskManager.h"

namespace {
const int kTextLeft = 55;
const int kCheckLeft = 20;
const int kCheckTop = 8;
const int kCheckSize = 13;
}  // namespace

CMyusbListbox::CMyusbListbox()
{
    // The size is given in tenths of a point, so 100 makes a 10-point font.
    m_font.CreatePointFont(100, L"微软雅黑");
    m_imgUnselected.SetName(L"res/pUnselected.png");
    m_imgSelected.SetName(L"res/pselected.png");
}

CMyusbListbox::~CMyusbListbox()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CMyusbListbox::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Sorting is turned off so rows keep the inventory's order; owner-draw-variable makes the list
    // box ask MeasureItem for each row's height.
    cs.style = (cs.style & ~LBS_SORT) | LBS_OWNERDRAWVARIABLE;
    return CListBox::PreCreateWindow(cs);
}

void CMyusbListbox::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    item->itemHeight = kRowHeight;
}

void CMyusbListbox::Refresh(BOOL allDisks)
{
    if (!m_pUsbDiskManager)
        return;
    // The inventory is re-read before the old rows are cleared.
    m_pUsbDiskManager->Refresh();
    ResetContent();
    const auto& disks = m_pUsbDiskManager->m_arrDisks;
    for (INT_PTR i = 0; i < disks.GetSize(); ++i) {
        // A card reader without a card reports size 0: nothing to make a stick of.
        if (disks[i].sizeBytes <= 0)
            continue;
        // Fixed disks are listed only when allDisks is set.
        if (disks[i].removableMedia || allDisks)
            AddString(disks[i].devicePath);
    }
}

CString CMyusbListbox::GetDriveLetters(int diskNumber)
{
    CString letters;
    if (!m_pUsbDiskManager)
        return letters;
    const auto& records = m_pUsbDiskManager->m_arrDriveLetters;
    for (INT_PTR i = 0; i < records.GetSize(); ++i) {
        // Letters are appended in inventory order: records E: and F: for disk 1 give "E:F:".
        if (records[i].diskNumber == diskNumber)
            letters += records[i].driveLetter;
    }
    return letters;
}

void CMyusbListbox::FormatItemText(CString& text)
{
    if (!m_pUsbDiskManager)
        return;
    const auto& disks = m_pUsbDiskManager->m_arrDisks;
    for (INT_PTR i = 0; i < disks.GetSize(); ++i) {
        const usb_disk_info& disk = disks[i];
        if (disk.devicePath != text)
            continue;
        const unsigned __int64 size = static_cast<unsigned __int64>(disk.sizeBytes);
        CString number, sizeText;
        number.Format(L" (hd%d)", disk.diskNumber);
        sizeText.Format(L" (%s)", static_cast<LPCWSTR>(FormatDiskSize(size)));
        // A disk with no letters gives text that starts at " (hd1)".
        text = GetDriveLetters(disk.diskNumber) + number + disk.model + sizeText;
        return;
    }
}

void CMyusbListbox::DrawItem(LPDRAWITEMSTRUCT item)
{
    // An itemID of -1 comes with an empty list; there is no row to draw.
    if (item->itemID == static_cast<UINT>(-1))
        return;
    // Selection-only and focus-only draws are skipped; only full draws, or an action of 0, paint
    // the row.
    if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != 0)
        return;
    CDC dc(item->hDC);
    RECT row = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;

    const COLORREF oldText = dc.SetTextColor(kTextColor);
    const COLORREF oldBack = dc.GetBkColor();
    // Unselected rows are filled with the DC's current background colour.
    dc.FillSolidRect(row, selected ? kSelectedFill : oldBack);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const HGDIOBJ oldFont = dc.SelectObject(m_font.GetSafeHandle());

    // m_strItemText is a shared buffer: after a draw it holds the formatted text of the last drawn
    // row, not a device path.
    GetText(static_cast<int>(item->itemID), m_strItemText);
    FormatItemText(m_strItemText);
    RECT textBox = row;
    textBox.left += kTextLeft;
    dc.DrawText(m_strItemText, &textBox, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

    // The DC's font, mode and text colour are restored before the picture is drawn.
    dc.SelectObject(oldFont);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);

    // The 13-pixel check picture sits 20 pixels in from the left and 8 pixels down from the top.
    m_pictures.Draw(dc, selected ? m_imgSelected.Get() : m_imgUnselected.Get(), row.left + kCheckLeft,
                    row.top + kCheckTop, kCheckSize, kCheckSize);
}

bool CMyusbListbox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_LBUTTONUP) {
        // The list redraws only the rows whose selection changed; the check pictures of the
        // others follow only when every row is drawn again.
        Invalidate(TRUE);
        // The default procedure then handles the click, including the selection change.
        result = DefWindowProc(message, wParam, lParam);
        return true;
    }
    return CListBox::OnMessage(message, wParam, lParam, result);
}
