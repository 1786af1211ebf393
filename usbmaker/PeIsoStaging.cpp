// The boot tree of one PE environment laid out in a folder, from which a bootable PE ISO is
// built: the PE image with its key file, the boot manager and its fonts, the BIOS store, and with
// EFI the EFI loader and the EFI store.
#include <shlwapi.h>
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"
#include "usbmaker/StickBootFiles.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

namespace {
// The BIOS and EFI stores of the tools folder by PE record; null where a record has none.
const wchar_t* const kBiosStores[] = {L"7bcd", L"8bcd", L"10bcd", L"832bcd"};
const wchar_t* const kEfiStores[] = {nullptr, L"8efibcd", L"10efibcd", nullptr};

const StickBootFile kBootManagerFiles[] = {
    {L"wgl4_boot.ttf", L"\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgr", L"\\bootmgr"},
    {L"bootmgr.exe.mui", L"\\Boot\\zh-CN\\bootmgr.exe.mui"},
};
}  // namespace

BOOL CUsbMaker::StagePeIsoFiles(int record, const CString& folder, BOOL withEfi)
{
    CVarnixApp& app = theApp;
    if (record < 0 || record >= app.m_arrPeRecords.GetSize())
        return FALSE;
    COnlinefileinfo& pe = app.m_arrPeRecords[record];
    if (!::PathFileExistsW(GetLocalFilePath(pe)))
        return FALSE;
    const CString tools = app.m_strWorkDir + L"\\tools\\";
    SetUpperStatus(L"正在复制PE启动文件...");
    CopyFileWithProgress(pe, folder + L"\\boot\\" + pe.fileName);
    WriteFileMd5ToKeyFile(pe, folder + L"\\boot\\" + app.m_strOemPrefix + L"pe.key");
    CopyFileToPath(tools + L"boot.sdi", folder + L"\\boot\\boot.sdi", TRUE);
    StageBootFiles(tools, folder, kBootManagerFiles, sizeof kBootManagerFiles / sizeof kBootManagerFiles[0], FALSE);

    if (record >= static_cast<int>(sizeof kBiosStores / sizeof kBiosStores[0]))
        return FALSE;
    const CString biosStore = folder + L"\\Boot\\BCD";
    CopyFileToPath(tools + kBiosStores[record], biosStore, FALSE);
    if (!::PathFileExistsW(biosStore))
        return FALSE;
    if (!withEfi)
        return TRUE;

    StageBootFiles(tools, folder, kEfiLoaderFiles, sizeof kEfiLoaderFiles / sizeof kEfiLoaderFiles[0], FALSE);
    if (!kEfiStores[record])
        return FALSE;
    const CString efiStore = folder + L"\\EFI\\Microsoft\\Boot\\BCD";
    CopyFileToPath(tools + kEfiStores[record], efiStore, FALSE);
    return ::PathFileExistsW(efiStore);
}
