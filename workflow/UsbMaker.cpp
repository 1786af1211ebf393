/*
 * Makes the USB maker page on its template and counts calls to RefreshUsbList.
 */
#include "workflow/UsbMaker.h"
#include "resources/resource.h"

CUsbMaker::CUsbMaker() : CPageDlg(IDD_USBMAKER_PAGE)
{
}

void CUsbMaker::RefreshUsbList()
{
    ++m_nUsbListRefreshes;
}

void CUsbMaker::UpdateLocalPeState()
{
}

void CUsbMaker::FillOsLists()
{
}

void CUsbMaker::StopDownloadTask()
{
}
