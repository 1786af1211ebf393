/*
 * Builds the tutorial page: after the base setup it places one skin picture over the 920 by 460
 * area and disables it, so it takes no clicks.
 */
#include "workflow/ManualDlg.h"
#include <cstdlib>
#include "controls/SkinImage.h"
#include "resources/resource.h"

CManualDlg::CManualDlg() : CPageDlg(IDD_MANUAL_PAGE)
{
}

BOOL CManualDlg::OnInitDialog()
{
    CPageDlg::OnInitDialog();
    m_picManual.Create(L"", WS_CHILD | WS_VISIBLE, {0, 0, 920, 460}, this, static_cast<UINT>(-1));
    int size = 0;
    BYTE* bytes = LoadSkinData(L"res\\manual.png", &size);
    if (bytes)
        m_picManual.SetImage(bytes, size);
    // std::free accepts null, so the buffer is released whether or not the picture loaded.
    std::free(bytes);
    m_picManual.EnableWindow(FALSE);
    return TRUE;
}
