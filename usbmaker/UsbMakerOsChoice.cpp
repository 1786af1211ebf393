// The OS choice face: the catalogue's images that can go on a stick, in the first ("MSDN") and
// the optimised list, behind the tab radios that the server's "usborder-mask" orders and shows.
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kChooseSystem[] = L"请选择需要下载的系统";

// The tab that a letter of "usborder-mask" names: "m" the first list, "f" the optimised one.
int TabOfMaskLetter(const CString& mask, int position)
{
    // A position past the end of the mask reads as no letter and so names no tab.
    const wchar_t letter = position < mask.GetLength() ? mask[position] : L'\0';
    return letter == L'm' ? CUsbMaker::kMsdnOsTab : letter == L'f' ? CUsbMaker::kOptimisedOsTab : CUsbMaker::kNoOsTab;
}

// A tab is shown only where the flags string holds '1' at the same position as its letter in the
// mask; a missing flag hides it.
bool IsTabShownAt(const CString& flags, int position)
{
    return position < flags.GetLength() && flags[position] == L'1';
}
}  // namespace

CMyUsbOsListbox* CUsbMaker::ListOfTab(int tab)
{
    return tab == kMsdnOsTab ? &m_lstMsdnOs : tab == kOptimisedOsTab ? &m_lstOptimisedOs : nullptr;
}

CMyRadioButton* CUsbMaker::RadioOfTab(int tab)
{
    return tab == kMsdnOsTab ? &m_radMsdnTab : tab == kOptimisedOsTab ? &m_radOptimisedTab : nullptr;
}

void CUsbMaker::FillOsLists()
{
    // Before the page's window exists there are no list or radio controls to fill.
    if (!m_hWnd)
        return;
    CVarnixApp& app = theApp;
    // Both lists are emptied first, so filling again rebuilds them from the catalogue instead of
    // adding the items a second time.
    m_lstMsdnOs.RemoveAllItems();
    m_lstOptimisedOs.RemoveAllItems();

    int placed = 0;
    int firstTab = kNoOsTab;
    // Only the first two mask letters count. For example, mask "fm" with flags "01" leaves the
    // optimised radio unchecked and places the first-list radio at x 150, checked. That makes the
    // first list the current tab, and with one tab placed the titles may be hidden.
    for (int position = 0; position < 2; ++position) {
        const int tab = TabOfMaskLetter(app.m_strUsbOrderMask, position);
        CMyRadioButton* radio = RadioOfTab(tab);
        if (!radio)
            continue;
        if (!IsTabShownAt(app.m_strUsbOrderFlags, position)) {
            radio->SetCheck(BST_UNCHECKED);
            continue;
        }
        // Placed tabs sit side by side, 120 pixels apart: the first at x 150, the second at x 270.
        radio->SetWindowPos(nullptr, 150 + 120 * placed, 8, 120, 20, SWP_NOZORDER | SWP_NOACTIVATE);
        radio->Invalidate();
        radio->SetCheck(placed == 0 ? BST_CHECKED : BST_UNCHECKED);
        if (placed == 0)
            firstTab = tab;
        ++placed;
    }
    m_bHideOsTabs = placed == 1 && app.m_bUsbHideSingleTitle ? TRUE : FALSE;
    m_nOsTab = firstTab;

    const INT_PTR imageCount = app.m_arrOsImages.GetSize();
    for (INT_PTR i = 0; i < imageCount; ++i) {
        COnlinefileinfo& image = app.m_arrOsImages[i];
        // Only catalogue images with usbCatFlag 1 can go on a stick.
        if (image.usbCatFlag != 1)
            continue;
        auto* item = new USBOSLIST_ITEM;
        item->nHeight = USBOSLIST_ITEM_HEIGHT;
        item->nSpare2 = 1;
        // The item points at the catalogue's own entry and keeps the catalogue index, which
        // OnMakeWithOs later takes as the chosen image.
        item->pData = &image;
        item->nId = static_cast<int>(i);
        (i < app.m_nMsdnImageCount ? m_lstMsdnOs : m_lstOptimisedOs).m_arrAllItems.Add(item);
    }
    // Rebuilt only once every item has been added.
    m_lstMsdnOs.Rebuild();
    m_lstOptimisedOs.Rebuild();
}

void CUsbMaker::ShowOsTabs()
{
    const CVarnixApp& app = theApp;
    for (int position = 0; position < 2; ++position) {
        CMyRadioButton* radio = RadioOfTab(TabOfMaskLetter(app.m_strUsbOrderMask, position));
        // Only shows radios; a radio whose flag is off is left as it is.
        if (radio && IsTabShownAt(app.m_strUsbOrderFlags, position))
            radio->ShowWindow(SW_SHOW);
    }
}

void CUsbMaker::OnOsTab(int tab)
{
    // Pressing the current tab again changes nothing.
    if (m_nOsTab == tab)
        return;
    // With no tab current, there is no list to hide.
    if (CMyUsbOsListbox* shown = ListOfTab(m_nOsTab))
        shown->ShowWindow(SW_HIDE);
    CMyUsbOsListbox* list = ListOfTab(tab);
    list->ShowWindow(SW_SHOW);
    list->SetFocus();
    m_nOsTab = tab;
}

void CUsbMaker::OnMakeWithOs()
{
    // With no tab placed the choice stays as it was.
    if (CMyUsbOsListbox* list = ListOfTab(m_nOsTab))
        m_nUsbOsIndex = list->m_nSelectedId;
    // -1 means no image has been chosen: the box asks for one, and the page stays on this face
    // without starting a job.
    if (m_nUsbOsIndex == -1) {
        ShowMyMessageBox(kChooseSystem, 0x20, TRUE, 10);
        return;
    }
    m_bWithSystem = TRUE;
    StartJob(InfoCheckThreadProc, m_hInfoCheckThread);
}

void CUsbMaker::OnMakeUsbOnly()
{
    m_bWithSystem = FALSE;
    StartJob(InfoCheckThreadProc, m_hInfoCheckThread);
}
