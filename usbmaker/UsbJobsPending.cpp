// The jobs whose making is not part of this build yet. Each reports so through the page's
// failure path (a box, then the selection face) and never as a success.
#include "controls/MyMessageBox.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kNotAvailable[] = L"此功能暂不可用";
}  // namespace

void CUsbMaker::ShowNotAvailable()
{
    ShowMyMessageBox(kNotAvailable, 0x30, TRUE, 10);
}

void CUsbMaker::ReportJobNotAvailable()
{
    ShowNotAvailable();
    if (m_nPageState == kUsbPageBusy)
        SetPageState(kUsbPageSelection, FALSE);
}
