// Copying a downloaded catalogue file into an ISO tree or onto the stick, with its progress in the
// upper status line.
#include <shlobj.h>
#include <shlwapi.h>
#include "app/VarnixApp.h"
#include "usbmaker/UsbMaker.h"

BOOL CUsbMaker::CopyFileWithProgress(COnlinefileinfo& record, const CString& target)
{
    const CString source = theApp.m_strDownloadDir + L"\\" + record.fileName;
    // The user closed the program: nothing more is copied.
    if (m_bClosing || !::PathFileExistsW(source))
        return FALSE;
    const int lastSeparator = target.ReverseFind(L'\\');
    if (lastSeparator > 0) {
        const CString folder = target.Left(lastSeparator);
        if (!::PathIsDirectoryW(folder))
            ::SHCreateDirectoryExW(nullptr, folder, nullptr);
        if (!::PathIsDirectoryW(folder))
            return FALSE;
    }
    return CopyWithProgress(source, record.title, target);
}

BOOL CUsbMaker::CopyFileWithProgress(COnlinefileinfo& record, StickWriter& stick, const CString& pathOnStick)
{
    const CString source = theApp.m_strDownloadDir + L"\\" + record.fileName;
    if (m_bClosing || !::PathFileExistsW(source))
        return FALSE;
    return stick.WriteFile(pathOnStick, [&](const CString& target) { return CopyWithProgress(source, record.title, target); });
}

StickWriter CUsbMaker::StickOnVolume(const CString& volume)
{
    return StickWriter(*m_pStickGuard, volume, m_diskToolTiming.stepEnded);
}

StickWriter CUsbMaker::StickOnVolume(const CString& volume, const VolumePlace& place)
{
    return StickWriter(*m_pStickGuard, volume, place, m_diskToolTiming.stepEnded);
}

BOOL CUsbMaker::CopyWithProgress(const CString& source, const CString& title, const CString& target)
{
    m_bCopying = TRUE;
    m_strCopyName = title;
    m_strCopyProgressShown.Empty();
    // A file of that name already on the stick is left as it is; the copy then reports failure,
    // so that nobody is told the image is there when it is an older one.
    const BOOL copied = ::CopyFileExW(source, target, CopyProgressRoutine, this, nullptr, COPY_FILE_FAIL_IF_EXISTS);
    m_bCopying = FALSE;
    return copied;
}

DWORD CALLBACK CUsbMaker::CopyProgressRoutine(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER,
                                              LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID page)
{
    auto* maker = static_cast<CUsbMaker*>(page);
    const float whole = static_cast<float>(total.QuadPart);
    const int percent = whole > 0 ? static_cast<int>(static_cast<float>(transferred.QuadPart) / whole * 100.0f) : 0;
    CString text;
    text.Format(L"正在复制%s,已完成%d%%...", maker->m_strCopyName.GetString(), percent);
    if (text != maker->m_strCopyProgressShown) {
        maker->m_strCopyProgressShown = text;
        maker->SetUpperStatus(text);
    }
    // A copy under way when the user closes the program ends there (its part is removed).
    return maker->IsJobStopping() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}
