// The local PE: the PE environment installed on the machine's own system disk as a boot entry,
// or removed again. Its marker file on the system drive is the installed state, so after each job
// the state is read back from the marker, whatever the job reported.
#include <shlwapi.h>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "controls/MyMessageBox.h"
#include "disk/DiskManager.h"
#include "disk/PeImagePath.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/VerificationPaths.h"

namespace {
CString LocalPeMarker()
{
    const CVarnixApp& app = theApp;
    return app.m_strSystemDrive + L"\\boot\\localpe" + app.m_strOemPrefix;
}
}  // namespace

void CUsbMaker::UpdateLocalPeState()
{
    theApp.m_bLocalPeInstalled = ::PathFileExistsW(LocalPeMarker()) ? TRUE : FALSE;
    UpdateLocalPeButton();
}

void CUsbMaker::ToggleLocalPe()
{
    m_bMaking = TRUE;
    CVarnixApp& app = theApp;
    // The record installed is the record the download check made sure of.
    const bool known = app.m_nUsbPeIndex >= 0 && app.m_nUsbPeIndex < app.m_arrPeRecords.GetSize();
    const COnlinefileinfo* record = known ? &app.m_arrPeRecords[app.m_nUsbPeIndex] : nullptr;
    const CString title = record ? record->title : CString();
    CDiskManager* disks = app.m_pDiskManager;
    if (app.m_bLocalPeInstalled) {
        SetUpperStatus(title + L"清除PE引导...");
        SetPeImagePath(record ? GetLocalFilePath(*record) : CString());
        if (disks && disks->RemovePeBootEntries())
            ShowBox(L"本地PE清除成功", 0x40, FALSE, 10);
        else
            ShowBox(L"抱歉,本地PE清除失败,请退出杀毒软件后重新尝试", 0x10, TRUE, 10);
    } else {
        SetUpperStatus(title + L"添加PE引导...");
        SetPeImagePath(record ? GetLocalFilePath(*record) : CString());
        if (disks && disks->InstallLocalPe()) {
            ShowBox(L"恭喜,本地PE安装成功,重启选择进入PE体验下吧.", 0x40, FALSE, 10);
        } else {
            // The marker is written before the boot entry: a half-made install is taken back,
            // so that it is not taken for an installed one.
            if (disks && ::PathFileExistsW(LocalPeMarker())) {
                g_MyLog.Log(1, L"Local PE install failed: its marker, image copy and entries are removed");
                disks->RemovePeBootEntries();
            }
            ShowBox(L"抱歉,本地PE安装失败,请退出杀毒软件后重新尝试", 0x10, TRUE, 10);
        }
    }
    UpdateLocalPeState();
    m_bMaking = FALSE;
    SetPageState(kUsbPageSelection, TRUE);
}
