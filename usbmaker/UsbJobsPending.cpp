// The jobs whose making is not part of this build yet. Each reports so through the page's
// failure path (a box, then the selection face) and never as a success.
#include "controls/MyMessageBox.h"
#include "usbmaker/UsbMaker.h"

namespace {
const wchar_t kNotAvailable[] = L"此功能暂不可用";
}  // namespace

void CUsbMaker::ReportJobNotAvailable()
{
    ShowMyMessageBox(kNotAvailable, 0x30, TRUE, 10);
    if (m_nPageState == kUsbPageBusy)
        SetPageState(kUsbPageSelection, FALSE);
}

void CUsbMaker::CheckDownloads()
{
    ReportJobNotAvailable();
}

void CUsbMaker::ToggleLocalPe()
{
    ReportJobNotAvailable();
}

void CUsbMaker::InitStick()
{
    ReportJobNotAvailable();
}

void CUsbMaker::ConvertToNtfs()
{
    ReportJobNotAvailable();
}

void CUsbMaker::StopDownloadTask()
{
    // Nothing of the page downloads in this build.
}
